/*
 * Tests the text slot, which holds either a text or nothing, and the path functions built on it.
 * The functions change the slot they are given, and many return it, so that calls can be nested.
 * The path tests run tables of inputs through ExpectEach, with the DOS or the POSIX rules chosen
 * by an argument.
 */
#include "support/string_slot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives the null text a visible form, so that a comparison tells nothing from an empty text.
std::string TextOf(const StringSlot& slot) {
  return SlotText(slot) != nullptr ? SlotText(slot) : "<nothing>";
}

StringSlot Holding(const char* text) {
  StringSlot slot;
  SlotInit(slot, text);
  return slot;
}

TEST(StringSlot, TrimsRemoveBlanksTabsAndLineEndsAtTheirOwnEnd) {
  StringSlot slot = Holding(" \t\r\n key value \t\r\n");
  EXPECT_EQ(TextOf(SlotTrimRight(slot)), " \t\r\n key value");
  EXPECT_EQ(TextOf(SlotTrimLeft(slot)), "key value");

  StringSlot blanks = Holding(" \t \t");
  SlotTrimLeft(SlotTrimRight(blanks));
  ASSERT_NE(SlotText(blanks), nullptr) << "trimming leaves an empty text, not nothing";
  EXPECT_EQ(TextOf(blanks), "");

  // A slot with nothing in it passes through each of these unchanged and does not become an empty
  // text.
  StringSlot nothing;
  SlotTrimLeft(SlotTrimRight(nothing));
  SlotDropFront(nothing, 3);
  EXPECT_EQ(SlotText(nothing), nullptr);
}

// A count at or past the length leaves an empty text, and zero or a negative count leaves the text
// as it was.
TEST(StringSlot, DropFrontAtItsBoundaries) {
  struct Case {
    const char* text;
    long count;
    const char* left;
  } cases[] = {
      {"abcdef", 3, "def"}, {"12345678", 8, ""}, {"abc", 50, ""},
      {"abc", 0, "abc"},    {"abc", -2, "abc"},  {"", 1, ""},
  };
  for (const Case& c : cases) {
    StringSlot slot = Holding(c.text);
    EXPECT_EQ(TextOf(SlotDropFront(slot, c.count)), c.left) << c.text << " by " << c.count;
  }
}

TEST(StringSlot, AppendJoinsOrStartsTheText) {
  StringSlot slot = Holding("C:\\NET\\IN");
  const char* before = SlotText(slot);
  SlotAppend(slot, "\\");
  EXPECT_EQ(TextOf(slot), "C:\\NET\\IN\\");
  // A pointer taken from SlotText before an append no longer points to the slot's text and has to
  // be fetched again.
  EXPECT_NE(SlotText(slot), before) << "a new heap text";

  StringSlot empty;
  EXPECT_EQ(TextOf(SlotAppend(empty, "out/")), "out/");
}

TEST(StringSlot, AssignAndInitCopyTheirText) {
  char source[] = "origin";
  StringSlot slot;
  SlotInit(slot, source);
  source[0] = 'X';
  EXPECT_EQ(TextOf(slot), "origin");

  // The new text lies within the old one, so it must be copied before the old one is freed: from
  // "origin", two characters on, comes "igin".
  SlotAssign(slot, SlotText(slot) + 2);  // a text inside its own
  EXPECT_EQ(TextOf(slot), "igin");
  SlotAssign(slot, nullptr);
  EXPECT_EQ(SlotText(slot), nullptr);

  std::unique_ptr<StringSlot> heap = SlotInit("on the heap");
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(TextOf(*heap), "on the heap");
  SlotRelease(*heap);
  EXPECT_EQ(SlotText(*heap), nullptr);

  // Reserving 0 gives null, whereas room for 10 comes back as a valid empty string.
  EXPECT_EQ(StrReserve(0), nullptr);
  HeapText room = StrReserve(10);
  ASSERT_NE(room, nullptr);
  EXPECT_STREQ(room.get(), "");
  EXPECT_EQ(StrDuplicate(nullptr), nullptr);
}

struct PathCase {
  const char* path;
  const char* result;
};

// Each case gets a fresh slot. The change is a plain function pointer, so the lambdas passed here
// can't capture anything.
void ExpectEach(const char* what, void (*change)(StringSlot&),
                std::initializer_list<PathCase> cases) {
  for (const PathCase& c : cases) {
    StringSlot slot = Holding(c.path);
    change(slot);
    EXPECT_EQ(TextOf(slot), c.result) << what << " on " << c.path;
  }
}

TEST(StringSlotPath, ForceExtensionInDosSyntax) {
  // The last dot after the last separator starts the extension, even as the first character of the
  // name: .PROFILE is all extension and leaves an empty name. A final . or .. gets a separator
  // before the new extension.
  ExpectEach("force CFG", [](StringSlot& s) { SlotForceExtension(s, "CFG", PathStyle::Dos); },
             {
                 {"C:\\NET\\SKELDA.EXE", "C:\\NET\\SKELDA.CFG"},
                 {"SKELDA", "SKELDA.CFG"},
                 {"C:\\A.B\\NAME", "C:\\A.B\\NAME.CFG"},  // a directory's dot is no extension
                 {"C:NAME.EXT", "C:NAME.CFG"},
                 {"C:", "C:.CFG"},
                 {"A.B.C", "A.B.CFG"},
                 {".PROFILE", ".CFG"},
                 {"C:\\NET\\..", "C:\\NET\\..\\.CFG"},  // ".." is a directory
                 {"C:\\NET\\.", "C:\\NET\\.\\.CFG"},
                 {"NAME.", "NAME.CFG"},
                 {"C:/NET/SKELDA.EXE", "C:/NET/SKELDA.CFG"},
                 {"x:y:z.a", "x:y:z.CFG"},  // a colon past the drive is an ordinary character
             });
  ExpectEach("force .CFG", [](StringSlot& s) { SlotForceExtension(s, ".CFG", PathStyle::Dos); },
             {{"C:\\NET\\SKELDA.EXE", "C:\\NET\\SKELDA.CFG"}});
  // An empty extension and a null one differ: the first replaces the old extension with a bare
  // dot, the second leaves the path alone.
  ExpectEach("force empty", [](StringSlot& s) { SlotForceExtension(s, "", PathStyle::Dos); },
             {{"SKELDA.EXE", "SKELDA."}, {"SKELDA", "SKELDA."}});
  ExpectEach("force nothing", [](StringSlot& s) { SlotForceExtension(s, nullptr, PathStyle::Dos); },
             {{"SKELDA.EXE", "SKELDA.EXE"}});
}

TEST(StringSlotPath, DefaultExtensionOnlyWhereThereIsNone) {
  ExpectEach("default CFG", [](StringSlot& s) { SlotDefaultExtension(s, "CFG", PathStyle::Dos); },
             {
                 {".\\X.", ".\\X."},  // a lone dot is an extension
                 {"C:\\A.B\\NAME", "C:\\A.B\\NAME.CFG"},
                 {"C:\\NET\\SKELDA.EXE", "C:\\NET\\SKELDA.EXE"},
             });
}

TEST(StringSlotPath, DirectoryAndFileNameParts) {
  // The directory keeps its closing separator, or the drive its colon, so a file name can be
  // appended directly. Without either the result is an empty text, not nothing.
  ExpectEach("directory", [](StringSlot& s) { SlotDirectoryPart(s, PathStyle::Dos); },
             {
                 {"C:\\NET\\SKELDA.EXE", "C:\\NET\\"},
                 {"C:SKELDA.EXE", "C:"},
                 {"SKELDA.EXE", ""},
                 {"\\NET\\..", "\\NET\\..\\"},
             });
  StringSlot slot = Holding("C:\\NET\\SKELDA.EXE");
  // Returns the name and also cuts the slot down to it.
  EXPECT_STREQ(SlotFileNamePart(slot, PathStyle::Dos), "SKELDA.EXE");
  EXPECT_EQ(TextOf(slot), "SKELDA.EXE");
}

TEST(StringSlotPath, DosPathsAreCutToTheirLimits) {
  // 300 characters of directory: only 260 are split, a part holds 255, and
  // the joined path is cut to 259.
  const std::string longPath = "C:\\" + std::string(297, 'D');
  // The 297 letters follow the last backslash, so they are split as a name. Root, 255 letters and
  // .CFG would make 3 + 255 + 4 = 262, which is over 259. Only the length and the root are
  // checked, not how the path ends.
  StringSlot slot = Holding(longPath.c_str());
  SlotForceExtension(slot, "CFG", PathStyle::Dos);
  const std::string result = TextOf(slot);
  EXPECT_EQ(result.size(), 259u);
  EXPECT_EQ(result.substr(0, 3), "C:\\");
}

TEST(StringSlotPath, PosixPathsFromTheExecutable) {
  ExpectEach("force CFG", [](StringSlot& s) { SlotForceExtension(s, "CFG", PathStyle::Posix); },
             {
                 {"/opt/fido/skelda", "/opt/fido/skelda.CFG"},
                 {"/opt/fido/skelda.bin", "/opt/fido/skelda.CFG"},
                 {"/home/sysop/fido.d/skelda", "/home/sysop/fido.d/skelda.CFG"},
                 {"/opt/C:/skelda", "/opt/C:/skelda.CFG"},  // no drives here
                 {"/opt/..", "/opt/../.CFG"},
             });
  // A deep installation path is never shortened: it would name another file.
  const std::string deep = "/" + std::string(400, 'd') + "/skelda";
  // The path has 408 characters and 412 with its extension, well past the DOS limit, and must come
  // out whole.
  StringSlot slot = Holding(deep.c_str());
  SlotForceExtension(slot, "CFG", PathStyle::Posix);
  EXPECT_EQ(TextOf(slot), deep + ".CFG");
}

}  // namespace
