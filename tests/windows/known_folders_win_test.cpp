// The shell's known folders and the data folder built on them, as a fresh
// Windows user profile has them (the tests run in a wine prefix of their own).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "portal/data_folder.h"
#include "portal/known_folders.h"
#include "temp_dir.h"

namespace brightkins::portal {
namespace {

namespace fs = std::filesystem;

fs::path EnvironmentPath(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value != nullptr ? fs::path(value) : fs::path();
}

TEST(KnownFolders, AreTheProfilesOwnFolders) {
  const fs::path profile = EnvironmentPath(L"USERPROFILE");
  ASSERT_FALSE(profile.empty());
  const fs::path documents = KnownFolderPath(KnownFolder::kDocuments);
  EXPECT_EQ(documents, profile / "Documents");
  EXPECT_TRUE(fs::is_directory(documents));
  const fs::path roaming = KnownFolderPath(KnownFolder::kRoamingAppData);
  EXPECT_EQ(roaming, EnvironmentPath(L"APPDATA"));
  EXPECT_TRUE(fs::is_directory(roaming));
}

TEST(KnownFolders, PlaceTheDataFolderAndItsPointerFile) {
  const fs::path documents = KnownFolderPath(KnownFolder::kDocuments);
  EXPECT_EQ(DocumentsFolder(), documents);
  EXPECT_EQ(DefaultDataRoot(), documents / "Brightkins");
  EXPECT_EQ(DataFolderPointerFile(),
            KnownFolderPath(KnownFolder::kRoamingAppData) / "Brightkins" / "data-folder.txt");
}

// The pointer file holds UTF-8 whatever the system's code page, so a data
// folder with characters outside it is found again.
TEST(KnownFolders, PointerFileKeepsANonAsciiDataRoot) {
  dawn::test::TempDir dir;
  const fs::path root = dir / u8"D\u00e4mmerung \u6674";
  ASSERT_TRUE(WriteDataFolder(root));
  EXPECT_EQ(dawn::test::ReadFileBytes(DataFolderPointerFile()),
            "\xEF\xBB\xBF" + std::string(reinterpret_cast<const char*>(root.u8string().c_str())) +
                "\r\n");
  EXPECT_EQ(ReadDataFolder(), root);
  ASSERT_TRUE(WriteDataFolder({}));
  EXPECT_FALSE(fs::exists(DataFolderPointerFile()));
  EXPECT_EQ(ReadDataFolder(), DefaultDataRoot());
}

}  // namespace
}  // namespace brightkins::portal
