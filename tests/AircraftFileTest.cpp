// Aircraft files: a record written and read back keeps every bit, a file
// that leaves fields out gets the defaults, and every kind of bad file is
// refused with the file, line, column and field in one message; the C
// functions read and write the same files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Tobrin/AircraftFile.h"
#include "Tobrin/tobrin_files.h"
#include "common/DistinctRecords.h"
#include "support/ScratchDir.h"

using namespace Karvex::Tobrin;
namespace fs = std::filesystem;

namespace {

using tobrin_test::expectSameBits;


const std::string kHead = "{\n  \"format\": \"tobrin-aircraft/1\",\n  \"kind\": \"helicopter\",\n";

}  // namespace

TEST(AircraftFile, RoundTripKeepsEveryBit) {
    const auto heli = tobrin_test::distinctRecord<AIHelicopterInit>();
    const std::string text = toJson(heli);
    expectSameBits(parseHelicopterInit(text), heli);
    EXPECT_EQ(toJson(parseHelicopterInit(text)), text);

    auto aero = tobrin_test::distinctRecord<AIAerodyneInit>();
    aero.massCenterX = -0.0;  // the sign of a zero survives too
    expectSameBits(parseAerodyneInit(toJson(aero)), aero);

    // The defaults, whose decimal figures must come back as written.
    expectSameBits(parseHelicopterInit(toJson(AIHelicopterInit())), AIHelicopterInit());
    EXPECT_NE(toJson(AIHelicopterInit()).find("\"diam\": 14.4,"), std::string::npos);
}

TEST(AircraftFile, MetadataAndLeftOutFields) {
    AircraftInfo info;
    const AIHelicopterInit r = parseHelicopterInit(kHead +
                                                       "  \"name\": \"light single\",\n  \"source\": \"handbook\",\n"
                                                       "  \"description\": \"a \\\"quoted\\\" word\",\n"
                                                       "  \"fuel_capacity\": 420.5,\n  \"diam\": 10.0\n}",
                                                   info);
    EXPECT_EQ(info.name, "light single");
    EXPECT_EQ(info.source, "handbook");
    EXPECT_EQ(info.description, "a \"quoted\" word");
    ASSERT_TRUE(info.fuelCapacity.has_value());
    EXPECT_EQ(*info.fuelCapacity, 420.5);
    AIHelicopterInit expected;
    expected.diam = 10.0;
    expectSameBits(r, expected);

    AircraftInfo back;
    parseHelicopterInit(toJson(r, info), back);
    EXPECT_EQ(back.description, info.description);
    EXPECT_EQ(back.fuelCapacity, info.fuelCapacity);
    parseAerodyneInit("{\"format\": \"tobrin-aircraft/1\", \"kind\": \"aerodyne\"}", back);
    EXPECT_FALSE(back.fuelCapacity.has_value());  // a second read forgets the first
}

// One bad file per refusal; the message is the whole contract.
TEST(AircraftFile, BadFilesAreRefusedWithPlaceAndField) {
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"unknown key", kHead + "  \"blade_num\": 4\n}",
         "<string>:4:3: blade_num: unknown field (did you mean blades_num?)"},
        {"unknown key, nothing near", kHead + "  \"wingspan\": 4\n}", "<string>:4:3: wingspan: unknown field"},
        {"wrong type", kHead + "  \"diam\": \"14\"\n}", "<string>:4:11: diam: takes a number, got a string"},
        {"integer field, fraction", kHead + "  \"blades_num\": 4.5\n}",
         "<string>:4:17: blades_num: takes a whole number, got 4.5"},
        {"vector, wrong length", kHead + "  \"tail_pos_l\": [1, 2]\n}",
         "<string>:4:17: tail_pos_l: takes an array of 3, got 2 entries"},
        {"vector, not a number", kHead + "  \"tail_pos_l\": [1, null, 2]\n}",
         "<string>:4:21: tail_pos_l[1]: takes a number, got null"},
        {"table, short row", kHead + "  \"power_table\": [[1, 2, 3], [1, 2, 3], [1, 2], [1, 2, 3]]\n}",
         "<string>:4:41: power_table[2]: takes an array of 3, got 2 entries"},
        {"table, rows missing", kHead + "  \"power_table\": [[1, 2, 3]]\n}",
         "<string>:4:18: power_table: takes an array of 4, got 1 entry"},
        {"not finite", kHead + "  \"rpm\": -1e999\n}", "<string>:4:10: rpm: -1e999 is not a finite number"},
        {"below bounds", kHead + "  \"empty_mass\": 0\n}", "<string>:4:17: empty_mass: 0 lies outside 1 .. 1e+06 kg"},
        {"above bounds in a vector", kHead + "  \"moment_of_inertia\": [1, 2, 1e11]\n}",
         "<string>:4:31: moment_of_inertia[2]: 1e11 lies outside 0.001 .. 1e+10 kg m^2"},
        {"integer above bounds", kHead + "  \"engines_num\": 65\n}",
         "<string>:4:18: engines_num: 65 lies outside 0 .. 64"},
        {"negative count", kHead + "  \"blades_num\": -2\n}", "<string>:4:17: blades_num: -2 lies outside 0 .. 100"},
        {"fuel capacity", kHead + "  \"fuel_capacity\": -1\n}",
         "<string>:4:20: fuel_capacity: -1 lies outside 0 .. 1e+06 kg"},
        {"metadata type", kHead + "  \"name\": 7\n}", "<string>:4:11: name: takes a string, got a number"},
        {"given twice", kHead + "  \"diam\": 1,\n  \"diam\": 2\n}", "<string>:5:3: diam: given twice (first at 4:3)"},
        {"format missing", "{\n  \"kind\": \"helicopter\"\n}",
         "<string>:1:1: format: missing (an aircraft file begins with \"format\": \"tobrin-aircraft/1\")"},
        {"format unknown", "{\"format\": \"tobrin-aircraft/2\", \"kind\": \"helicopter\"}",
         "<string>:1:12: format: unknown format \"tobrin-aircraft/2\" (this reader takes tobrin-aircraft/1)"},
        {"kind missing", "{\"format\": \"tobrin-aircraft/1\"}",
         "<string>:1:1: kind: missing (\"helicopter\" or \"aerodyne\")"},
        {"kind unknown", "{\"format\": \"tobrin-aircraft/1\", \"kind\": \"airship\"}",
         "<string>:1:41: kind: unknown kind \"airship\" (\"helicopter\" or \"aerodyne\")"},
        {"the other kind", "{\"format\": \"tobrin-aircraft/1\", \"kind\": \"aerodyne\"}",
         "<string>:1:41: kind: the file describes an aerodyne, read here as a helicopter"},
        {"not an object", "[1, 2]", "<string>:1:1: an aircraft file holds one JSON object, got an array"},
        {"syntax", kHead + "  \"diam\": 3,\n}",
         "<string>:5:1: syntax error while parsing object key - unexpected '}'; expected string literal"},
        {"empty", "",
         "<string>:1:1: syntax error while parsing value - unexpected end of input; expected '[', '{', or "
         "a literal"},
        {"comment", kHead + "  // a comment\n  \"diam\": 3\n}",
         "<string>:4:3: syntax error while parsing object key - invalid literal; last read: "
         "'\"helicopter\",<U+000A>  /'; expected string literal"},
        {"nested too deeply", kHead + "  \"tail_pos_l\": " + std::string(20, '[') + "\n}",
         "<string>:4:32: arrays or objects nested deeper than 16 levels"},
    };
    for (const Case& c : cases) {
        try {
            parseHelicopterInit(c.text);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const AircraftFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
    // A helicopter's field in an aerodyne's file is named as such.
    EXPECT_THROW(
        {
            try {
                parseAerodyneInit("{\"format\": \"tobrin-aircraft/1\", \"kind\": \"aerodyne\", \"diam\": 3}");
            } catch (const AircraftFileError& e) {
                EXPECT_STREQ(e.what(), "<string>:1:53: diam: a helicopter's field, not an aerodyne's");
                throw;
            }
        },
        std::invalid_argument);
}

TEST(AircraftFile, FilesNameThemselves) {
    const TobrinTest::ScratchDir dir;
    const std::string good = dir.write("heli.json", toJson(tobrin_test::distinctRecord<AIHelicopterInit>()));
    expectSameBits(readHelicopterInit(good), tobrin_test::distinctRecord<AIHelicopterInit>());

    const std::string bad = dir.write("bad.json",
                                      "{\n\"format\": \"tobrin-aircraft/1\",\n\"kind\": \"helicopter\",\n"
                                      "\"blade_num\": 4}");
    try {
        readHelicopterInit(bad);
        ADD_FAILURE() << "accepted";
    } catch (const AircraftFileError& e) {
        EXPECT_EQ(std::string(e.what()), bad + ":4:1: blade_num: unknown field (did you mean blades_num?)");
    }
    EXPECT_THROW(readAerodyneInit(dir.write("x", "") + ".missing"), AircraftFileError);
    try {
        readAerodyneInit(fs::path(good).parent_path().string());
        ADD_FAILURE() << "a directory read";
    } catch (const AircraftFileError& e) {
        EXPECT_NE(std::string(e.what()).find(": is a directory"), std::string::npos) << e.what();
    }
}

TEST(AircraftFile, CReadsAndWritesTheSameFiles) {
    const TobrinTest::ScratchDir dir;
    const auto heli = tobrin_test::distinctRecord<AIHelicopterInit>();
    const std::string path = dir.write("heli.json", toJson(heli));

    TobrinHelicopterInit c;
    ASSERT_EQ(tobrin_helicopter_init_read(path.c_str(), &c), TOBRIN_OK) << tobrin_last_error();
    // Written back through C, the text is the C++ writer's.
    size_t length = 0;
    ASSERT_EQ(tobrin_helicopter_init_write(&c, nullptr, 0, &length), TOBRIN_OK);
    EXPECT_EQ(length, toJson(heli).size());
    std::vector<char> small(length);  // no room for the NUL
    EXPECT_EQ(tobrin_helicopter_init_write(&c, small.data(), small.size(), &length), TOBRIN_ERROR_INVALID);
    std::vector<char> buffer(length + 1);
    ASSERT_EQ(tobrin_helicopter_init_write(&c, buffer.data(), buffer.size(), &length), TOBRIN_OK);
    EXPECT_EQ(std::string(buffer.data()), toJson(heli));

    // A refusal leaves the record as it was and says why.
    const TobrinHelicopterInit before = c;
    const std::string bad = dir.write("bad.json", kHead + "  \"diam\": -1\n}");
    EXPECT_EQ(tobrin_helicopter_init_read(bad.c_str(), &c), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(std::string(tobrin_last_error()), bad + ":4:11: diam: -1 lies outside 0.1 .. 200 m");
    // (Compared as the files they write: a struct's padding bytes are not its value.)
    auto text = [](const TobrinHelicopterInit& r) {
        size_t n = 0;
        tobrin_helicopter_init_write(&r, nullptr, 0, &n);
        std::vector<char> out(n + 1);
        tobrin_helicopter_init_write(&r, out.data(), out.size(), &n);
        return std::string(out.data());
    };
    EXPECT_EQ(text(before), text(c));
    EXPECT_EQ(tobrin_helicopter_init_read(path.c_str(), nullptr), TOBRIN_ERROR_NULL);

    TobrinAerodyneInit a;
    EXPECT_EQ(tobrin_aerodyne_init_read(path.c_str(), &a), TOBRIN_ERROR_INVALID);  // a helicopter's file
    ASSERT_EQ(tobrin_aerodyne_init_parse(
                  "{\"format\": \"tobrin-aircraft/1\", \"kind\": \"aerodyne\", \"max_mass\": 9e3}", &a),
              TOBRIN_OK);
    EXPECT_EQ(a.max_mass, 9000.0);
    EXPECT_EQ(a.empty_mass, AIAerodyneInit().emptyMass);
}
