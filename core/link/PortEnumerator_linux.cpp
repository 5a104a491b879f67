#include "PortEnumerator.h"

namespace PortEnumerator {

// Every port Qt lists is present here; the merge keeps its order and fields,
// exactly as a registry list naming the same ports would.
QList<PortEntry> nativePorts()
{
    const QList<PortEntry> reported = reportedPorts();
    QStringList names;
    names.reserve(reported.size());
    for (const PortEntry &port : reported)
        names.append(port.name);
    return mergePresent(reported, PresentListState::Read, names);
}

} // namespace PortEnumerator
