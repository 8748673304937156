// The aircraft-file functions of the C interface, in libtobrin-files: they
// convert through the same field list as the rest of the C interface and
// report through libtobrin's per-thread last error.
#include "Tobrin/tobrin_files.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "CRecords.h"
#include "Tobrin/AircraftFile.h"

using tobrin_c::fail;
using tobrin_c::guarded;

namespace {

template <class C, class Read>
TobrinStatus read(const char* source, C* out, Read&& read) noexcept {
    if (!source || !out)
        return fail(TOBRIN_ERROR_NULL, source ? "record is NULL" : "path or text is NULL");
    return guarded([&] { tobrin_c::fromCpp(read(std::string(source)), *out); });
}

template <class C>
TobrinStatus write(const C* init, char* buffer, size_t capacity, size_t* length) noexcept {
    if (!init || !length)
        return fail(TOBRIN_ERROR_NULL, init ? "length pointer is NULL" : "record is NULL");
    if (!buffer && capacity != 0)
        return fail(TOBRIN_ERROR_NULL, "buffer is NULL with a capacity");
    return guarded([&] {
        const std::string text = Karvex::Tobrin::toJson(tobrin_c::toCpp(*init));
        *length = text.size();
        if (!buffer)
            return;
        if (capacity < text.size() + 1)
            throw std::invalid_argument("buffer too small: the text takes " + std::to_string(text.size() + 1) +
                                        " bytes with its NUL");
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    });
}

}  // namespace

extern "C" {

TobrinStatus tobrin_helicopter_init_read(const char* path, TobrinHelicopterInit* out) {
    return read(path, out, [](const std::string& p) { return Karvex::Tobrin::readHelicopterInit(p); });
}
TobrinStatus tobrin_aerodyne_init_read(const char* path, TobrinAerodyneInit* out) {
    return read(path, out, [](const std::string& p) { return Karvex::Tobrin::readAerodyneInit(p); });
}
TobrinStatus tobrin_helicopter_init_parse(const char* json, TobrinHelicopterInit* out) {
    return read(json, out, [](const std::string& t) { return Karvex::Tobrin::parseHelicopterInit(t); });
}
TobrinStatus tobrin_aerodyne_init_parse(const char* json, TobrinAerodyneInit* out) {
    return read(json, out, [](const std::string& t) { return Karvex::Tobrin::parseAerodyneInit(t); });
}
TobrinStatus tobrin_helicopter_init_write(const TobrinHelicopterInit* init, char* buffer, size_t capacity,
                                          size_t* length) {
    return write(init, buffer, capacity, length);
}
TobrinStatus tobrin_aerodyne_init_write(const TobrinAerodyneInit* init, char* buffer, size_t capacity, size_t* length) {
    return write(init, buffer, capacity, length);
}

}  // extern "C"
