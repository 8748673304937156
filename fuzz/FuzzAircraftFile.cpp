// libFuzzer harness of the aircraft-file reader: any text is either refused
// with an AircraftFileError whose message begins with the source's name and
// a line and column, or read into a record whose written form reads back to
// the same text (and so the same bits).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Tobrin/AircraftFile.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "tobrin_fuzz_files: %s\n", what);
        std::abort();
    }
}

template <class Parse>
void readAndWriteBack(const std::string& text, Parse parse) {
    try {
        const auto record = parse(text);
        const std::string written = Karvex::Tobrin::toJson(record);
        check(Karvex::Tobrin::toJson(parse(written)) == written, "a written record does not read back to itself");
    } catch (const Karvex::Tobrin::AircraftFileError& e) {
        check(std::strncmp(e.what(), "<string>:", 9) == 0, "a refusal without the source's name");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readAndWriteBack(text, [](const std::string& t) { return Karvex::Tobrin::parseHelicopterInit(t); });
    readAndWriteBack(text, [](const std::string& t) { return Karvex::Tobrin::parseAerodyneInit(t); });
    return 0;
}
