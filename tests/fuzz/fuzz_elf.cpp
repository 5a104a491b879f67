// Any bytes read as an ELF file and laid out as its report pages: no crash,
// no read outside the input, and what is kept and the text made of it are
// bounded by the input.

#include "ElfReader.h"
#include "FuzzSupport.h"
#include "ReportPages.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy, so the sanitizer sees the exact end of the bytes.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Elf::File file;
    QString error;
    const bool ok = Elf::parse(bytes, file, &error);
    check(ok == error.isEmpty());
    if (!ok) {
        check(file.sections.isEmpty() && file.segments.isEmpty() && file.symbols.isEmpty());
        return 0;
    }
    const qsizetype entry = file.is64 ? 24 : 16;
    check(file.symbols.size() <= bytes.size() / entry);
    check(file.sections.size() * (file.is64 ? 64 : 40) <= bytes.size());
    check(file.segments.size() * (file.is64 ? 56 : 32) <= bytes.size());
    qint64 nameChars = 0;
    for (const Elf::Symbol &s : file.symbols)
        nameChars += s.name.size();
    check(nameChars <= bytes.size());

    BinaryReport::Result result;
    BinaryReport::detail::elfReport(QStringLiteral("fuzz.elf"), bytes, result);
    check(result.error.isEmpty());
    check(result.kind == BinaryReport::Result::Kind::Elf);
    check(result.pages.size() == (file.segments.isEmpty() ? 3 : 4));
    checkReportBound(result, bytes.size());
    return 0;
}
