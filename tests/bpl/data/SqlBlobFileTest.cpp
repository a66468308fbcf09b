// The file-carrying component: load, save, compare, and writing a carried file out.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "TestSupport.h"
#include "bpl/data/ZelFileBlob.h"

namespace {

class TOtherBlob : public TPosBlobFile {};

TEST(BlobFile, CarriesTheBytesOfAFileAndWritesThemOut) {
    postest::TTempDir dir;
    std::string bytes("GIB\0\x01\xFF shape", 13);
    postest::WriteFile(dir.file("Round Gradient.gib"), bytes);

    TPosBlobFile blob;
    blob.SetBlobName(dir.file("Round Gradient.gib"));
    EXPECT_EQ(blob.BlobName(), "Round Gradient.gib");
    EXPECT_EQ(blob.Data(), bytes);
    EXPECT_EQ(blob.Size(), 13u);

    // A missing file keeps the data and takes only the name; loading from the owner's
    // stream sets the name without reading any file.
    blob.SetBlobName(dir.file("missing.gim"));
    EXPECT_EQ(blob.BlobName(), "missing.gim");
    EXPECT_EQ(blob.Data(), bytes);
    EXPECT_THROW(blob.LoadFromFile(dir.file("missing.gim")), EFileStreamError);
    EXPECT_EQ(blob.Data(), bytes);

    std::ostringstream out;
    blob.SaveToStream(out);
    EXPECT_EQ(out.str(), bytes);
    std::istringstream in("other");
    blob.LoadFromStream(in);
    EXPECT_EQ(blob.Data(), "other");

    blob.SetBlobName("");
    EXPECT_TRUE(blob.BlobName().empty());
    EXPECT_TRUE(blob.Empty());
    blob.SaveToFile(dir.file("empty.gib"));
    EXPECT_EQ(std::filesystem::file_size(dir.file("empty.gib")), 0u);
    EXPECT_FALSE(blob.StoresData(nullptr));
    EXPECT_THROW(blob.SaveToFile(dir.file("no/such/folder/x.gib")), EFileStreamError);
}

TEST(BlobFile, EqualsByClassAndBytes) {
    TPosBlobFile a, b;
    TOtherBlob c;
    EXPECT_TRUE(a.Equals(&c));   // both empty, whatever their classes
    EXPECT_FALSE(a.Equals(nullptr));
    a.SetData("x");
    c.SetData("x");
    EXPECT_FALSE(a.Equals(&c));
    EXPECT_FALSE(a.Equals(&b));
    b.SetData("x");
    EXPECT_TRUE(a.Equals(&b));
    EXPECT_FALSE(a.StoresData(&b));
    EXPECT_TRUE(a.StoresData(nullptr));
}

TEST(BlobFile, ExtractReplacesAFileItMayDeleteAndLeavesOneItMayNot) {
    postest::TTempDir dir;
    TPosBlobFile blob;
    blob.SetData("new bytes");
    std::string target = dir.file("3D Round.gib");
    ExtractBlobFile(target, blob);
    EXPECT_EQ(postest::ReadFile(target), "new bytes");

    postest::WriteFile(target, "old");
    ExtractBlobFile(target, blob);
    EXPECT_EQ(postest::ReadFile(target), "new bytes");

    // A name that cannot be deleted (here a folder with something in it, which even root
    // cannot remove as a file) stays as it is, and nothing is reported.
    std::string busy = dir.file("inpout");
    std::filesystem::create_directory(busy);
    postest::WriteFile(busy + "/keep", "old");
    EXPECT_NO_THROW(ExtractBlobFile(busy, blob));
    EXPECT_EQ(postest::ReadFile(busy + "/keep"), "old");
}

}  // namespace
