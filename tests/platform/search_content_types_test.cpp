// Content types of found items: names and entry kinds to types, trees, kinds and conformance.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/search/ContentTypes.h"

using zvk::search::contentTypeConformsTo;
using zvk::search::contentTypeForName;
using zvk::search::contentTypeKind;
using zvk::search::contentTypeTree;
using zvk::search::EntryKind;

namespace {

// The tree range is copied into a vector so that a whole tree can be compared against a list with
// EXPECT_EQ.
std::vector<std::string_view> treeOf(std::string_view uti) {
  auto tree = contentTypeTree(uti);
  return {tree.begin(), tree.end()};
}

TEST(ContentTypes, NamesAndKindsGiveTypes) {
  struct Case {
    std::string_view name;
    EntryKind kind;
    bool executable;
    std::string_view type;
  };
  // Only the text after the last dot counts: "archive.tar.gz" is gzip but "archive.gz.tar" is tar.
  // Extensions fold case, and "main.C" gives C source, not a C++ type. A leading dot alone gives
  // no extension, yet ".config.json" is JSON. The executable flag only matters when there is no
  // extension. An entry kind of Other gives public.data even when it is executable.
  const Case cases[] = {
      {"notes.txt", EntryKind::File, false, "public.plain-text"},
      {"NOTES.TXT", EntryKind::File, false, "public.plain-text"},
      {"Photo.JpEg", EntryKind::File, false, "public.jpeg"},
      {"photo.jpg", EntryKind::File, false, "public.jpeg"},
      {"readme.md", EntryKind::File, false, "net.daringfireball.markdown"},
      {"archive.tar.gz", EntryKind::File, false, "org.gnu.gnu-zip-archive"},
      {"archive.gz.tar", EntryKind::File, false, "public.tar-archive"},
      {"report.v2.final.PDF", EntryKind::File, false, "com.adobe.pdf"},
      {"a..json", EntryKind::File, false, "public.json"},
      {"main.c", EntryKind::File, false, "public.c-source"},
      {"main.C", EntryKind::File, false, "public.c-source"},
      {"tool.py", EntryKind::File, false, "public.python-script"},
      {"sheet.xlsx", EntryKind::File, false, "org.openxmlformats.spreadsheetml.sheet"},
      {".config.json", EntryKind::File, false, "public.json"},
      // No extension: a leading dot only, a trailing dot, no dot at all.
      {".bashrc", EntryKind::File, false, "public.data"},
      {".txt", EntryKind::File, false, "public.data"},
      {"Makefile", EntryKind::File, false, "public.data"},
      {"trailing.", EntryKind::File, false, "public.data"},
      {"", EntryKind::File, false, "public.data"},
      {"run", EntryKind::File, true, "public.unix-executable"},
      {".hidden-tool", EntryKind::File, true, "public.unix-executable"},
      {"build.", EntryKind::File, true, "public.unix-executable"},
      // An extension decides even for executables.
      {"install.sh", EntryKind::File, true, "public.shell-script"},
      {"blob.bin", EntryKind::File, true, "public.data"},
      // Unknown, over-long and non-ASCII extensions.
      {"data.xyz", EntryKind::File, false, "public.data"},
      {"data.txtx", EntryKind::File, false, "public.data"},
      {"data.tx", EntryKind::File, false, "public.data"},
      {"data.averyveryverylongextension", EntryKind::File, false, "public.data"},
      {"data.t\xC3\xA9xt", EntryKind::File, false, "public.data"},
      {"data.\xFF", EntryKind::File, false, "public.data"},
      // Entry kinds override the name.
      {"Pictures.jpg", EntryKind::Directory, false, "public.folder"},
      {"folder", EntryKind::Directory, true, "public.folder"},
      {"link.txt", EntryKind::Symlink, false, "public.symlink"},
      {"pipe.txt", EntryKind::Other, false, "public.data"},
      {"socket", EntryKind::Other, true, "public.data"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contentTypeForName(c.name, c.kind, c.executable), c.type)
        << "name '" << c.name << "' kind " << int(c.kind) << " executable " << c.executable;
  }
}

// A tree is the type followed by its supertypes. For a type with two lines of descent, such as
// docx under zip-archive and composite-content, the zip-archive chain comes first.
TEST(ContentTypes, TreesListTheTypeThenItsSupertypes) {
  using Tree = std::vector<std::string_view>;
  EXPECT_EQ(treeOf("public.jpeg"),
            (Tree{"public.jpeg", "public.image", "public.data", "public.item", "public.content"}));
  EXPECT_EQ(treeOf("net.daringfireball.markdown"),
            (Tree{"net.daringfireball.markdown", "public.plain-text", "public.text", "public.data", "public.item",
                  "public.content"}));
  EXPECT_EQ(treeOf("public.folder"), (Tree{"public.folder", "public.directory", "public.item"}));
  EXPECT_EQ(treeOf("public.symlink"), (Tree{"public.symlink", "public.item"}));
  EXPECT_EQ(treeOf("public.data"), (Tree{"public.data", "public.item"}));
  EXPECT_EQ(treeOf("public.unix-executable"),
            (Tree{"public.unix-executable", "public.executable", "public.data", "public.item"}));
  EXPECT_EQ(treeOf("org.openxmlformats.wordprocessingml.document"),
            (Tree{"org.openxmlformats.wordprocessingml.document", "public.zip-archive", "public.data", "public.item",
                  "public.composite-content", "public.content"}));
  // A type's own row wins over the chains that name it as a supertype.
  EXPECT_EQ(treeOf("public.zip-archive"), (Tree{"public.zip-archive", "public.archive", "public.data", "public.item"}));
  EXPECT_EQ(treeOf("public.plain-text"),
            (Tree{"public.plain-text", "public.text", "public.data", "public.item", "public.content"}));
  // Supertypes without a row take the rest of a chain.
  EXPECT_EQ(treeOf("public.image"), (Tree{"public.image", "public.data", "public.item", "public.content"}));
  // public.item is the root, and its tree holds only itself.
  EXPECT_EQ(treeOf("public.item"), (Tree{"public.item"}));
  // Identifiers fold ASCII case; the tree keeps the table's spelling.
  EXPECT_EQ(treeOf("Public.JPEG").front(), "public.jpeg");
  // Unknown and empty identifiers give an empty tree, not a tree of themselves.
  EXPECT_TRUE(contentTypeTree("public.nonexistent").empty());
  EXPECT_TRUE(contentTypeTree("").empty());
}

// Each extension here must get a type other than the public.data fallback. That type's tree must
// start with itself, the type must conform to both item and data, and it must have a kind text.
// contentTypeForName is called without the executable flag.
TEST(ContentTypes, EveryTypeAnEntryCanHaveHasATreeAndKindStartingWithItself) {
  const std::string_view names[] = {"a.txt", "a.md",  "a.csv", "a.json", "a.xml", "a.htm",  "a.rtf",  "a.h",   "a.hpp",
                                    "a.cpp", "a.sh",  "a.pdf", "a.png",  "a.gif", "a.tif",  "a.heic", "a.mp3", "a.wav",
                                    "a.m4v", "a.mov", "a.zip", "a.tgz",  "a.tar", "a.docx", "a.pptx"};
  for (std::string_view name : names) {
    std::string_view type = contentTypeForName(name, EntryKind::File);
    ASSERT_NE(type, "public.data") << name << " should have a type of its own";
    auto tree = contentTypeTree(type);
    ASSERT_FALSE(tree.empty()) << type;
    EXPECT_EQ(tree.front(), type);
    EXPECT_TRUE(contentTypeConformsTo(type, "public.item")) << type;
    EXPECT_TRUE(contentTypeConformsTo(type, "public.data")) << type;
    EXPECT_FALSE(contentTypeKind(type).empty()) << type;
  }
}

TEST(ContentTypes, KindTexts) {
  EXPECT_EQ(contentTypeKind("public.folder"), "Folder");
  // A symlink's kind text is "Alias", not a link wording.
  EXPECT_EQ(contentTypeKind("public.symlink"), "Alias");
  EXPECT_EQ(contentTypeKind("public.plain-text"), "Plain Text");
  EXPECT_EQ(contentTypeKind("public.jpeg"), "JPEG image");
  // This header gets the shared text "Source", not a text of its own.
  EXPECT_EQ(contentTypeKind("public.c-plus-plus-header"), "Source");
  EXPECT_EQ(contentTypeKind("org.openxmlformats.presentationml.presentation"), "PowerPoint document");
  EXPECT_EQ(contentTypeKind("public.unix-executable"), "Unix executable");
  EXPECT_EQ(contentTypeKind("public.data"), "Document");
  EXPECT_EQ(contentTypeKind("PUBLIC.FOLDER"), "Folder");
  // A kind text exists only for types that have their own row. A supertype such as public.image or
  // an unknown identifier gives an empty string, while the lookup still folds case
  // ("PUBLIC.FOLDER").
  EXPECT_EQ(contentTypeKind("public.image"), "");  // only a supertype
  EXPECT_EQ(contentTypeKind("com.example.unknown"), "");
}

TEST(ContentTypes, Conformance) {
  struct Case {
    std::string_view type;
    std::string_view parent;
    bool conforms;
  };
  // A type conforms when the parent, case-folded, is in its tree, so the relation only runs
  // upward. An unknown type conforms to itself although its tree is empty. An empty parent never
  // conforms. Folder to data, zip-archive to content and data to content all fail because those
  // trees lack the parent.
  const Case cases[] = {
      {"public.jpeg", "public.jpeg", true},
      {"public.jpeg", "public.image", true},
      {"public.jpeg", "public.content", true},
      {"public.jpeg", "PUBLIC.IMAGE", true},
      {"public.jpeg", "public.text", false},
      {"public.image", "public.jpeg", false},  // a supertype does not conform to its subtype
      {"public.image", "public.data", true},
      {"net.daringfireball.markdown", "public.plain-text", true},
      {"net.daringfireball.markdown", "public.text", true},
      {"public.c-source", "public.source-code", true},
      {"public.python-script", "public.script", true},
      {"public.python-script", "public.c-source", false},
      {"public.mp3", "public.audiovisual-content", true},
      {"public.mpeg-4", "public.audio", false},
      {"org.openxmlformats.spreadsheetml.sheet", "public.zip-archive", true},
      {"org.openxmlformats.spreadsheetml.sheet", "public.archive", false},
      {"public.zip-archive", "public.content", false},
      {"public.folder", "public.directory", true},
      {"public.folder", "public.data", false},
      {"public.symlink", "public.item", true},
      {"public.symlink", "public.folder", false},
      {"public.data", "public.content", false},
      {"public.unix-executable", "public.executable", true},
      {"com.example.unknown", "com.example.unknown", true},
      {"com.example.unknown", "public.data", false},
      {"public.jpeg", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contentTypeConformsTo(c.type, c.parent), c.conforms) << c.type << " -> " << c.parent;
  }
}

// The index is built on first use; concurrent first callers must all see it complete.
TEST(ContentTypes, ConcurrentLookupsAgree) {
  // Four threads run 2000 rounds of both lookups at once. Each thread counts failures in its own
  // slot of mismatches, so no counter is shared, and the slots are read only after every thread
  // has joined.
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &mismatches] {
      for (int i = 0; i < 2000; ++i) {
        // The upper-case extension also takes the case-folding path while threads race on the
        // first build of the index.
        if (contentTypeForName("x.PNG", EntryKind::File) != "public.png") ++mismatches[t];
        if (!contentTypeConformsTo("public.png", "public.image")) ++mismatches[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int count : mismatches) EXPECT_EQ(count, 0);
}

}  // namespace
