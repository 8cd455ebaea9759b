/*
 * Loads motion files from memory and from disk, and checks both the parsed records and the bytes
 * written back. FileImage supplies the input and, for older versions, the expected output too, so
 * the reader and writer are compared with an independent layout. Load and Save wrap the same
 * Serialize call with the stream in opposite modes. Damaged input must be refused with a log
 * report and leave the data unchanged. The last tests build records in memory, to cover default
 * values and many list sizes.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "Motion/motMotionData.h"
#include "TestSupport.h"
#include "motFileImage.h"

using motTest::FileImage;

namespace {

// Returns the result instead of asserting it, because the tests for damaged files expect false.
// The data may already hold a motion, which is how those tests see what a refused load leaves
// behind.
bool Load(motMotionData& data, const std::string& bytes) {
  krStreamBin stream;
  stream.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  return data.Serialize(stream);
}

// Takes a non-const reference because one Serialize does both reading and writing.
std::string Save(motMotionData& data) {
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(data.Serialize(stream));
  // The size is passed explicitly since the bytes contain zeros, which would end a C string early.
  return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

// Gives EXPECT_EQ a std::string, so characters are compared and a failure prints the text.
std::string Text(const krString& s) { return s.GetText(); }

}  // namespace

TEST(motMotionData, Version110ReadsEveryRecordAndWritesBackByteForByte) {
  const std::string bytes = FileImage().Bytes();
  motMotionData data;
  ASSERT_TRUE(Load(data, bytes));

  ASSERT_EQ(data.transforms.size(), 1u);
  const motTransformRecord& t = data.transforms[0];
  EXPECT_EQ(Text(t.head.name), "Bone01");
  EXPECT_EQ(t.head.value, 7u);
  EXPECT_EQ(t.reserved[0], 4u);
  EXPECT_EQ(t.reserved[2], 6u);
  // The range starts at 1, so key 0 of the pool belongs to no range of this record. It must still
  // be kept for the bytes to match at the end.
  EXPECT_EQ(t.positionFirst, 1u);
  EXPECT_EQ(t.positionCount, 2u);
  EXPECT_EQ(t.rotationCount, 2u);
  EXPECT_EQ(t.scaleCount, 1u);
  ASSERT_EQ(data.positionKeys.size(), 3u);
  EXPECT_EQ(data.positionKeys[2].time, 160.f);
  EXPECT_EQ(data.positionKeys[2].z, 30.f);
  ASSERT_EQ(data.rotationKeys.size(), 2u);
  EXPECT_FLOAT_EQ(data.rotationKeys[1].rotation.w, 0.70710678f);
  ASSERT_EQ(data.scaleKeys.size(), 1u);
  EXPECT_EQ(data.scaleKeys[0].y, 2.f);

  ASSERT_EQ(data.floatTracksA.size(), 1u);
  ASSERT_EQ(data.floatTracksA[0].keys.size(), 2u);
  EXPECT_EQ(data.floatTracksA[0].keys[1].value, 3.5f);
  ASSERT_EQ(data.floatTracksB.size(), 1u);
  EXPECT_EQ(data.floatTracksB[0].keys[0].value, 45.f);
  ASSERT_EQ(data.lights.size(), 1u);
  EXPECT_EQ(data.lights[0].tracks[0].size(), 1u);
  EXPECT_EQ(data.lights[0].tracks[1].size(), 0u);
  EXPECT_EQ(data.lights[0].tracks[2][1].value, 1.f);
  EXPECT_EQ(data.lights[0].colour[0].z, 0.25f);

  ASSERT_EQ(data.sequences.size(), 1u);
  EXPECT_EQ(Text(data.sequences[0].head.name), "Seq");
  ASSERT_EQ(data.sequences[0].entries.size(), 1u);
  EXPECT_EQ(Text(data.sequences[0].entries[0].handlerName), "Sound");
  ASSERT_EQ(data.sequences[0].entries[0].keys.size(), 1u);
  EXPECT_EQ(data.sequences[0].entries[0].keys[0].time, 12.5f);
  EXPECT_EQ(Text(data.sequences[0].entries[0].keys[0].text), "bell");

  ASSERT_EQ(data.nodeNames.size(), 2u);
  // An empty name is an entry of its own and must not be dropped, or the names after it would move
  // down by one.
  EXPECT_EQ(Text(data.nodeNames[0]), "");
  EXPECT_EQ(Text(data.nodeNames[1]), "Bone01");

  ASSERT_EQ(data.linkConstraints.size(), 1u);
  ASSERT_EQ(data.linkConstraints[0].keys.size(), 1u);
  const motLinkConstraintKey& link = data.linkConstraints[0].keys[0];
  EXPECT_EQ(Text(link.target), "");
  EXPECT_EQ(link.time, 3.f);
  EXPECT_EQ(link.position[2], 3.f);
  EXPECT_EQ(link.rotation.w, 1.f);
  EXPECT_EQ(link.scale[0], 1.f);

  ASSERT_EQ(data.channels.size(), 1u);
  EXPECT_EQ(Text(data.channels[0].head.name), "Face");
  ASSERT_EQ(data.channels[0].channels.size(), 2u);
  EXPECT_EQ(data.channels[0].channels[0][1].value, 100.f);
  EXPECT_TRUE(data.channels[0].channels[1].empty());

  ASSERT_EQ(data.uvTransforms.size(), 1u);
  const motUVXFormRecord& uv = data.uvTransforms[0];
  EXPECT_EQ(Text(uv.textureName), "WaterTex");
  ASSERT_EQ(uv.lists[0].entries.size(), 1u);
  EXPECT_EQ(uv.lists[0].entries[0].duty, 25.f);
  EXPECT_EQ(uv.lists[0].entries[0].offsetMode, 1);
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(uv.lists[i].entries.empty());

  ASSERT_EQ(data.floatTracksC.size(), 1u);
  EXPECT_EQ(Text(data.floatTracksC[0].head.name), "Flag");
  ASSERT_EQ(data.movies.size(), 1u);
  EXPECT_EQ(Text(data.movies[0].movieName), "intro.bik");
  EXPECT_EQ(data.movies[0].frameCount, 4u);
  EXPECT_EQ(data.movies[0].rate, 2.f);
  EXPECT_EQ(data.movies[0].flag, 1);

  // Covers the fields not checked one by one above: a value lost or changed in loading would alter
  // these bytes.
  EXPECT_EQ(Save(data), bytes);
}

// Every version from 100 to 110 reads the sections it has, leaves the others
// empty, and writes back as version 110 with the newest record layouts.
TEST(motMotionData, EveryOlderVersionReadsItsSectionsAndWritesTheNewestLayout) {
  // Content follows the version, so a file of version 103 has lights but no sequences, node names
  // or anything later.
  for (u32 version = 100; version <= 110; ++version) {
    SCOPED_TRACE(version);
    FileImage old;
    old.version = old.content = version;
    // The record's own version moves separately from the file's: 100 has neither the three values
    // nor key ranges, 101 adds the values and 102 the ranges. Files 105 to 109 therefore carry
    // ranges although their pools do not exist yet.
    old.transformVersion = version == 100 ? 100 : version < 105 ? 101 : 102;
    old.uvVersion = 100;  // no texture name
    motMotionData data;
    ASSERT_TRUE(Load(data, old.Bytes()));

    EXPECT_EQ(data.transforms.size(), 1u);
    EXPECT_EQ(data.floatTracksA.size(), version >= 101 ? 1u : 0u);
    EXPECT_EQ(data.floatTracksB.size(), version >= 102 ? 1u : 0u);
    EXPECT_EQ(data.lights.size(), version >= 103 ? 1u : 0u);
    EXPECT_EQ(data.sequences.size(), version >= 104 ? 1u : 0u);
    EXPECT_EQ(data.nodeNames.size(), version >= 105 ? 2u : 0u);
    EXPECT_EQ(data.linkConstraints.size(), version >= 105 ? 1u : 0u);
    EXPECT_EQ(data.channels.size(), version >= 106 ? 1u : 0u);
    EXPECT_EQ(data.uvTransforms.size(), version >= 107 ? 1u : 0u);
    EXPECT_EQ(data.floatTracksC.size(), version >= 108 ? 1u : 0u);
    EXPECT_EQ(data.movies.size(), version >= 109 ? 1u : 0u);
    EXPECT_EQ(data.positionKeys.size(), version >= 110 ? 3u : 0u);
    // Without pools, a key range refers to nothing and comes back empty.
    EXPECT_EQ(data.transforms[0].positionCount, version >= 110 ? 2u : 0u);

    // The version stays at its default of 110 while content is the old one, so sections the old
    // file lacked are expected as empty lists.
    FileImage expected;
    expected.content = version;
    // Only a transform record of version 100 lacks the three values, and they are then written as
    // 1. Later records keep the 4, 5 and 6 they were read with.
    expected.reservedDefault = old.transformVersion < 101;
    // Covers both the files that had no ranges and those whose ranges had no pool; each is written
    // with zeros.
    expected.noRanges = version < 110;
    expected.textureName = "";
    EXPECT_EQ(Save(data), expected.Bytes());
  }
}

TEST(motMotionData, ReadsThroughTheFileObject) {
  TestSupport::TempFolder folder;
  const std::string bytes = FileImage().Bytes();
  TestSupport::WriteFile(folder / "walk.mot", bytes);
  motMotionData data;
  {
    // No serialize mode is set here, unlike with the memory stream; the file is just opened for
    // reading, and below for writing.
    krFile file((folder / "walk.mot").c_str(), "rb");
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(data.Serialize(file));
  }
  {
    // The block ends the writer's lifetime before the file is read back for the comparison.
    krFile out((folder / "again.mot").c_str(), "wb");
    ASSERT_TRUE(out.IsOpen());
    ASSERT_TRUE(data.Serialize(out));
  }
  EXPECT_EQ(TestSupport::ReadFile(folder / "again.mot"), bytes);
}

// A bad file is reported and refused, and what was loaded before stays.
TEST(motMotionData, BadFilesAreRefusedAndLeaveTheDataAsItWas) {
  const std::string good = FileImage().Bytes();
  std::string hugeTransformCount = good;
  // Offset 4 is the transform count, right after the file version.
  TestSupport::Set32(hugeTransformCount, 4, 0xFFFFFFFFu);
  std::string hugeName = good;
  // File version, record count and head version come first, 4 bytes each, which puts the length at
  // offset 12.
  TestSupport::Set32(hugeName, 12, 0x7FFFFFF0u);  // the first record's name length
  FileImage outside;
  std::string rangeOutside = outside.Bytes();
  // Position keys 2 and 3 of a pool of 3: after the version, the count, the
  // head (4 + 4 + 7 + 4 bytes), the record version and three values.
  TestSupport::Set32(rangeOutside, 4 + 4 + 19 + 4 + 12, 2);

  // The first is nothing but its four version bytes. The second is joined below to the sound
  // file's body, so its version is the one thing wrong with it.
  std::string version99, version111;
  motTest::PutU(version99, 99);
  motTest::PutU(version111, 111);
  struct Case {
    const char* what;
    std::string bytes;
    const char* mention;
  };
  const Case cases[] = {
      {"empty", "", "no version"},
      {"version 99", version99, "version 99"},
      {"version 111", version111 + good.substr(4), "version 111"},
      {"transform count past the end", hugeTransformCount, "transform records"},
      {"name longer than the file", hugeName, "a text longer than the rest"},
      {"key range outside the pool", rangeOutside, "Bone01 key range outside its pool"},
      {"cut in the middle", good.substr(0, good.size() / 2), "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    motMotionData data;
    // A sound motion goes in first, so that there is something for the refused load to disturb.
    ASSERT_TRUE(Load(data, good));
    // Created after the good load, so it captures reports from the bad one only.
    TestSupport::LogCapture log({krLOG_FILE});
    EXPECT_FALSE(Load(data, c.bytes));
    EXPECT_TRUE(log.HasPart(krLOG_FILE, c.mention)) << (log.Count() ? log.Reports()[0].message : "");
    // Saving again compares the whole motion at once; a load that had replaced even one section
    // before failing would show here.
    EXPECT_EQ(Save(data), good);
  }
}

// Every cut of a sound file is refused: no section reads past the end.
TEST(motMotionData, EveryTruncationIsRefused) {
  const std::string good = FileImage().Bytes();
  TestSupport::LogCapture log({krLOG_FILE});
  // Stops before good.size(), since that length is the whole file and loads.
  for (size_t n = 0; n < good.size(); ++n) {
    // A fresh object for each cut, so the emptiness check below cannot be met by leftovers.
    motMotionData data;
    ASSERT_FALSE(Load(data, good.substr(0, n))) << n;
    EXPECT_TRUE(data.transforms.empty());
  }
  // The capture spans the whole loop, so this asks for one report per cut on average: neither
  // silence nor a string of follow-up errors.
  EXPECT_EQ(log.On(krLOG_FILE).size(), good.size());
}

TEST(motMotionData, EmptyTextsAndEmptyPoolsKeepTheirShortForms) {
  motMotionData data;
  // One record with default values and an empty name, and no keys in the pools.
  data.transforms.resize(1);
  const std::string bytes = Save(data);
  // Version, one record: head version, name count 1 and its zero byte, value,
  // record version 102, three 1s, six 0s; then three empty pools and ten
  // empty lists.
  std::string expected;
  motTest::PutU(expected, 110);
  motTest::PutU(expected, 1);
  motTest::PutU(expected, 100);
  // The stored length counts the closing zero byte, so an empty text has length 1, not 0.
  motTest::PutU(expected, 1);
  expected.push_back('\0');
  motTest::PutU(expected, 0);
  motTest::PutU(expected, 102);
  for (int i = 0; i < 3; ++i) motTest::PutU(expected, 1);
  // Six zeros for the key ranges, three for the pools and ten for the other lists. The whole file
  // comes to 113 bytes.
  for (int i = 0; i < 6 + 3 + 10; ++i) motTest::PutU(expected, 0);
  EXPECT_EQ(bytes, expected);
}

namespace {

// Fills one kind of record with n records of the smallest size (empty
// names, n elements in each of their lists): the count checks must let
// every file the writer makes through.
using Filler = void (*)(motMotionData&, u32 n);

template <class T>
std::vector<T> Many(u32 n) {
  // The elements are default-constructed, which leaves names empty and inner lists without entries
  // until a filler sets them.
  return std::vector<T>(n);
}

// The text names the kind in failure messages. The lambdas capture nothing, which is what lets
// them convert to the plain function pointer.
const std::pair<const char*, Filler> kRecordKinds[] = {
    {"transforms",
     [](motMotionData& d, u32 n) {
       d.transforms = Many<motTransformRecord>(n);
       // The pools grow with n too, but the records keep their default ranges of zero keys, so no
       // range can fall outside a pool.
       d.positionKeys = Many<motVec3Key>(n);
       d.rotationKeys = Many<motQuatKey>(n);
       d.scaleKeys = Many<motVec3Key>(n);
     }},
    {"float tracks",
     [](motMotionData& d, u32 n) {
       // An unnamed float track takes 17 bytes plus 8 per key: 13 for the head and 4 for the key
       // count. A count check that assumed more per record could refuse a valid file.
       for (auto* list : {&d.floatTracksA, &d.floatTracksB, &d.floatTracksC}) {
         *list = Many<motFloatTrackRecord>(n);
         for (motFloatTrackRecord& r : *list) r.keys = Many<motFloatKey>(n);
       }
     }},
    {"lights",
     [](motMotionData& d, u32 n) {
       d.lights = Many<motLightRecord>(n);
       for (motLightRecord& r : d.lights) {
         for (auto& track : r.tracks) track = Many<motFloatKey>(n);
         r.colour = Many<motVec3Key>(n);
       }
     }},
    {"channels",
     [](motMotionData& d, u32 n) {
       d.channels = Many<motChannelRecord>(n);
       // Lists within lists: n records of n channels with n keys each.
       for (motChannelRecord& r : d.channels) r.channels.assign(n, Many<motFloatKey>(n));
     }},
    {"link constraints",
     [](motMotionData& d, u32 n) {
       d.linkConstraints = Many<motLinkConstraintRecord>(n);
       for (motLinkConstraintRecord& r : d.linkConstraints) r.keys = Many<motLinkConstraintKey>(n);
     }},
    {"UV transforms",
     [](motMotionData& d, u32 n) {
       d.uvTransforms = Many<motUVXFormRecord>(n);
       // Each of a record's waveform lists gets n entries, not just the first.
       for (motUVXFormRecord& r : d.uvTransforms)
         for (motWaveformList& list : r.lists) list.entries = Many<motWaveformRecord>(n);
     }},
    {"movies", [](motMotionData& d, u32 n) { d.movies = Many<motMovieRecord>(n); }},
    {"sequences",
     [](motMotionData& d, u32 n) {
       d.sequences = Many<motSequenceRecord>(n);
       // Three levels deep, so 16 records hold 4096 keys in all.
       for (motSequenceRecord& r : d.sequences) {
         r.entries = Many<motSequenceEntry>(n);
         for (motSequenceEntry& e : r.entries) e.keys = Many<motSequenceKey>(n);
       }
     }},
    {"node names", [](motMotionData& d, u32 n) { d.nodeNames = Many<krString>(n); }},
};

}  // namespace

TEST(motMotionData, EveryRecordKindWithAnyCountReloadsAsSaved) {
  for (const auto& [kind, fill] : kRecordKinds) {
    // Starting at 0 includes the file in which the kind has no records at all.
    for (u32 n = 0; n <= 16; ++n) {
      motMotionData data;
      fill(data, n);
      const std::string bytes = Save(data);
      motMotionData loaded;
      // Loading must succeed before the comparison means anything, so a refusal ends the test here
      // and names the kind and count.
      ASSERT_TRUE(Load(loaded, bytes)) << kind << " x" << n;
      EXPECT_EQ(Save(loaded), bytes) << kind << " x" << n;
    }
  }
}
