/* Aircraft files from C: a record read from a JSON file, or written as one
 * (the format in Tobrin/AircraftFile.h). Plain C11; part of the companion
 * library libtobrin-files (link -ltobrin-files -ltobrin, or pkg-config
 * tobrin-files), so that libtobrin itself reads no files. Failures report
 * through tobrin_last_error() as every C call does. */
#ifndef TOBRIN_TOBRIN_FILES_H
#define TOBRIN_TOBRIN_FILES_H

#include <stddef.h>

#include "Tobrin/tobrin_c.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the file into *out: fields the file leaves out take the library's
 * defaults. A file that cannot be read or is refused gives
 * TOBRIN_ERROR_INVALID, *out unchanged, and the message (path:line:column:
 * field: what) in tobrin_last_error(). */
TOBRIN_C_API TobrinStatus tobrin_helicopter_init_read(const char* path, TobrinHelicopterInit* out);
TOBRIN_C_API TobrinStatus tobrin_aerodyne_init_read(const char* path, TobrinAerodyneInit* out);

/* The same from the text of a file (messages name it "<string>"). */
TOBRIN_C_API TobrinStatus tobrin_helicopter_init_parse(const char* json, TobrinHelicopterInit* out);
TOBRIN_C_API TobrinStatus tobrin_aerodyne_init_parse(const char* json, TobrinAerodyneInit* out);

/* Writes the record as an aircraft file's text into buffer, with its
 * terminating NUL, and the text's length (NUL not counted) into *length.
 * buffer NULL (capacity 0) asks only for the length: call once to learn it,
 * then with capacity >= length + 1. A buffer too small gives
 * TOBRIN_ERROR_INVALID, the length still in *length, and nothing written.
 * Numbers are written so that reading the text back gives the same bits. */
TOBRIN_C_API TobrinStatus tobrin_helicopter_init_write(const TobrinHelicopterInit* init, char* buffer, size_t capacity,
                                                       size_t* length);
TOBRIN_C_API TobrinStatus tobrin_aerodyne_init_write(const TobrinAerodyneInit* init, char* buffer, size_t capacity,
                                                     size_t* length);

#ifdef __cplusplus
}
#endif

#endif /* TOBRIN_TOBRIN_FILES_H */
