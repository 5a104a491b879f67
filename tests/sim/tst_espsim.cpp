// placeholder
#include <QtTest>
class TestEspSim : public QObject { Q_OBJECT };
QTEST_APPLESS_MAIN(TestEspSim)
#include "tst_espsim.moc"
