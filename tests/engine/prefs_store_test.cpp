// The preferences store on real SQLite files in a temporary folder, including a writer process
// killed with SIGKILL in the middle of its frames.
#include "engine/prefs/prefs_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this; the crash test passes it on to the writer
// process.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using engine::PrefsStore;

// Comparing bit patterns tells -0.0 from 0.0 and lets a NaN equal itself, neither of which == on
// floats does.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Reads without newline translation. A file that cannot be opened gives an empty string.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held; the stream is closed on return, so the bytes are there for the next
// open.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs SQL on the file through a connection of its own, as another program would.
void execSql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The text belongs to SQLite and is copied before it is freed, so it can still be printed
    // after the connection is closed.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    // Checked last, because ASSERT returns from the function: checking earlier would leave the
    // connection open.
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// The keys the file holds, as another connection sees them: "a,b,c".
std::string keysInFile(const fs::path& file) {
    sqlite3* db = nullptr;
    std::string keys;
    // Opening read-only keeps this from creating a missing file. A file that cannot be opened
    // gives the same empty string as a store without keys.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The callback runs once per row and appends to the string passed through its first
        // argument; returning 0 asks for the next row.
        sqlite3_exec(
            db, "SELECT key FROM prefs ORDER BY key",
            [](void* out, int, char** row, char**) {
                auto& s = *static_cast<std::string*>(out);
                s += (s.empty() ? "" : ",") + std::string(row[0]);
                return 0;
            },
            &keys, nullptr);
    }
    // SQLite wants the handle closed even when opening failed, and closing a null handle does
    // nothing.
    sqlite3_close(db);
    return keys;
}

// Files moved aside in a folder (not their -wal companions), sorted by name.
std::vector<fs::path> corruptCopies(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // A moved file is called like "prefs.sqlite.corrupt-123", and its companion has "-wal"
        // after that.
        if (name.find(".corrupt-") != std::string::npos && !name.ends_with("-wal")) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Gives each test a folder of its own and collects the log lines of the stores it opens. Stores
// made by open() write into logs_ through this object, so they must be gone before the fixture is;
// the tests hold them in locals.
class PrefsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "prefs_store_test_XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs a buffer that can be changed.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        file_ = dir_ / "prefs.sqlite";
    }
    void TearDown() override {
        std::error_code ec;
        // The form with an error code does not throw, so a failed clean-up does not disturb the
        // test's result.
        fs::remove_all(dir_, ec);
    }

    std::unique_ptr<PrefsStore> open(const fs::path& file) {
        return std::make_unique<PrefsStore>(file, [this](const std::string& line) { logs_.push_back(line); });
    }
    std::unique_ptr<PrefsStore> open() { return open(file_); }

    fs::path dir_, file_;
    std::vector<std::string> logs_;
};

TEST_F(PrefsStoreTest, ValuesOfEveryTypeReadBackExactlyAfterReopening) {
    // Only the value field that matches the type is used; the others keep their defaults.
    struct Case {
        std::string key;
        PrefsStore::Type type;
        int i = 0;
        std::uint32_t f = 0;  // float bit pattern
        std::string s;
    };
    using T = PrefsStore::Type;
    // These values are lost by shortcuts: negative zero and NaN payloads by float comparison or
    // text conversion, the embedded zero byte by C strings, the quotes by SQL put together from
    // text. The zero byte needs the explicit length 3, as a plain literal would end after "a". The
    // empty string is both a valid value and a valid key.
    const std::vector<Case> cases = {
        {"int.min", T::Int, INT_MIN},
        {"int.max", T::Int, INT_MAX},
        {"int.minus1", T::Int, -1},
        {"float.one", T::Float, 0, bits(1.0f)},
        {"float.third", T::Float, 0, bits(1.0f / 3.0f)},
        {"float.negzero", T::Float, 0, 0x80000000u},
        {"float.denormal", T::Float, 0, 0x00000001u},
        {"float.max", T::Float, 0, bits(std::numeric_limits<float>::max())},
        {"float.inf", T::Float, 0, bits(-std::numeric_limits<float>::infinity())},
        {"float.nan.payload", T::Float, 0, 0x7fc01234u},
        {"float.nan.negative", T::Float, 0, 0xffffffffu},
        {"string.empty", T::String, 0, 0, ""},
        {"string.nul", T::String, 0, 0, std::string("a\0b", 3)},
        {"string.utf8", T::String, 0, 0, "Grüße, 世界"},
        {"string.sql", T::String, 0, 0, "x'); DROP TABLE prefs; --"},
        {"string.long", T::String, 0, 0, std::string(300000, 'q')},
        {"key with 'quotes'; DROP TABLE prefs", T::Int, 0, 0, ""},
        {"", T::String, 0, 0, "empty key"},
    };
    // Used on the store before it commits and on the one loaded from the file, so memory and disk
    // have to agree.
    const auto check = [&](const PrefsStore& s) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.key);
            ASSERT_TRUE(s.hasKey(c.key));
            switch (c.type) {
                case T::Int: EXPECT_EQ(s.getInt(c.key, 77), c.i); break;
                // The defaults 77 and "default" differ from all the expected values, so a key that
                // fell back to its default is noticed.
                case T::Float: EXPECT_EQ(bits(s.getFloat(c.key, 77)), c.f); break;
                case T::String: EXPECT_EQ(s.getString(c.key, "default"), c.s); break;
            }
        }
        // Equal counts rule out extra keys, which the loop above would not see.
        EXPECT_EQ(s.entries().size(), cases.size());
    };
    {
        auto s = open();
        for (const auto& c : cases) {
            if (c.type == T::Int) s->setInt(c.key, c.i);
            if (c.type == T::Float) s->setFloat(c.key, std::bit_cast<float>(c.f));
            if (c.type == T::String) s->setString(c.key, c.s);
        }
        check(*s);
        EXPECT_TRUE(s->commit());
    }
    auto s = open();
    check(*s);
    EXPECT_TRUE(logs_.empty());
}

TEST_F(PrefsStoreTest, AbsentKeysAndKeysOfAnotherTypeGiveTheDefault) {
    // The first half reads a missing key; the second reads each stored key through all three
    // getters. Nothing is converted: the string "42" read as an int gives the default 9, just like
    // a missing key.
    const auto check = [](const PrefsStore& s) {
        EXPECT_FALSE(s.hasKey("absent"));
        EXPECT_EQ(s.getInt("absent"), 0);
        EXPECT_EQ(s.getInt("absent", -5), -5);
        EXPECT_EQ(bits(s.getFloat("absent")), bits(0.0f));
        EXPECT_EQ(s.getFloat("absent", 2.5f), 2.5f);
        EXPECT_EQ(s.getString("absent"), "");
        EXPECT_EQ(s.getString("absent", "dflt"), "dflt");

        EXPECT_EQ(s.getInt("i", 9), 42);
        EXPECT_EQ(s.getFloat("i", 9), 9.0f);
        EXPECT_EQ(s.getString("i", "9"), "9");
        EXPECT_EQ(s.getInt("f", 9), 9);
        EXPECT_EQ(s.getFloat("f", 9), 0.5f);
        EXPECT_EQ(s.getString("f", "9"), "9");
        EXPECT_EQ(s.getInt("s", 9), 9);
        EXPECT_EQ(s.getFloat("s", 9), 9.0f);
        EXPECT_EQ(s.getString("s", "9"), "42");
    };
    {
        auto s = open();
        s->setInt("i", 42);
        s->setFloat("f", 0.5f);
        s->setString("s", "42");
        check(*s);
    }
    check(*open());  // the types as loaded from the file
}

TEST_F(PrefsStoreTest, ChangingTheTypeOfAKeyIsSaved) {
    {
        // Each commit gives the same key another type, so the saved type has to change along with
        // the value.
        auto s = open();
        s->setInt("volume", 3);
        ASSERT_TRUE(s->commit());
        s->setString("volume", "loud");
        ASSERT_TRUE(s->commit());
        s->setFloat("volume", 0.75f);
        ASSERT_TRUE(s->commit());
    }
    auto s = open();
    EXPECT_EQ(s->getFloat("volume"), 0.75f);
    EXPECT_EQ(s->getInt("volume", -1), -1);
    EXPECT_EQ(s->getString("volume", "none"), "none");
    // A key has one value of one type: the new one replaces the old instead of standing beside it.
    ASSERT_EQ(s->entries().size(), 1u);
    EXPECT_EQ(s->entries()[0].type, PrefsStore::Type::Float);
}

TEST_F(PrefsStoreTest, DeletedKeysStayDeleted) {
    {
        auto s = open();
        s->setInt("a", 1);
        s->setInt("b", 2);
        s->setInt("c", 3);
        ASSERT_TRUE(s->commit());
        s->deleteKey("b");
        s->setInt("d", 4);  // set and deleted between two commits: never reaches the file
        s->deleteKey("d");
        EXPECT_FALSE(s->hasKey("b"));
        EXPECT_EQ(s->getInt("b", -1), -1);
        ASSERT_TRUE(s->commit());
    }
    // Asked through a separate connection, this shows that the row for "b" is gone from the file
    // and not merely hidden by the store.
    EXPECT_EQ(keysInFile(file_), "a,c");
    auto s = open();
    EXPECT_FALSE(s->hasKey("b"));
    EXPECT_FALSE(s->hasKey("d"));
    EXPECT_EQ(s->getInt("c"), 3);
}

TEST_F(PrefsStoreTest, DeleteAllThenSetKeepsOnlyTheKeysSetAfterIt) {
    {
        auto s = open();
        s->setInt("a", 1);
        s->setInt("b", 2);
        ASSERT_TRUE(s->commit());
        s->deleteAll();
        EXPECT_TRUE(s->entries().empty());
        // The case to get right: the file already holds a = 1, so a store that skipped values
        // equal to the old ones would lose this key when the deletion is carried out.
        s->setInt("a", 1);  // the value it had before the deleteAll
        s->setString("c", "new");
        ASSERT_TRUE(s->commit());
    }
    EXPECT_EQ(keysInFile(file_), "a,c");
    {
        auto s = open();
        EXPECT_EQ(s->getInt("a"), 1);
        EXPECT_EQ(s->getString("c"), "new");
        // This time nothing is set afterwards, so the deletion by itself has to count as a change
        // to commit.
        s->deleteAll();
        ASSERT_TRUE(s->commit());
    }
    EXPECT_TRUE(open()->entries().empty());
}

TEST_F(PrefsStoreTest, EntriesAreSortedByKeyBytes) {
    // The order is by unsigned bytes, not by locale: "a.b" comes before "a0" because '.' is 0x2E
    // and '0' is 0x30, and the UTF-8 keys starting with 0xC3 and 0xE4 come after "~", which is
    // 0x7E. With signed chars they would come first.
    const std::vector<std::string> sorted = {"",  "A", "Z", "a", "a.b", "a0",
                                             "b", "~", "\xC3\xA9t\xC3\xA9", "\xE4\xB8\x96"};
    {
        auto s = open();
        // Each index appears once, out of order, so a sorted result cannot come from the order of
        // insertion. The value stored is the key's place in the sorted list.
        for (std::size_t i : {7u, 2u, 9u, 0u, 5u, 1u, 8u, 3u, 6u, 4u}) s->setInt(sorted[i], static_cast<int>(i));
        // Two keys change type before the commit, so the list has to show their final type.
        s->setFloat("a.b", 1.5f);
        s->setString("~", "tilde");
        ASSERT_TRUE(s->commit());
    }
    const auto entries = open()->entries();
    ASSERT_EQ(entries.size(), sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].key, sorted[i]);
        if (sorted[i] == "a.b") {
            EXPECT_EQ(entries[i].type, PrefsStore::Type::Float);
            EXPECT_EQ(entries[i].floatValue, 1.5f);
        } else if (sorted[i] == "~") {
            EXPECT_EQ(entries[i].type, PrefsStore::Type::String);
            EXPECT_EQ(entries[i].stringValue, "tilde");
        } else {
            EXPECT_EQ(entries[i].type, PrefsStore::Type::Int);
            EXPECT_EQ(entries[i].intValue, static_cast<int>(i));
        }
    }
}

TEST_F(PrefsStoreTest, PendingChangesFollowWhatDiffersFromTheFile) {
    {
        auto s = open();
        EXPECT_FALSE(s->hasPendingChanges());
        // Removing what is not there changes nothing, so an empty store stays without pending
        // changes.
        s->deleteKey("absent");
        s->deleteAll();
        EXPECT_FALSE(s->hasPendingChanges());
        s->setFloat("f", 0.0f);
        EXPECT_TRUE(s->hasPendingChanges());
        EXPECT_TRUE(s->commit());
        EXPECT_FALSE(s->hasPendingChanges());
        // Setting the value the file already holds is not a change either, which saves a write.
        s->setFloat("f", 0.0f);
        EXPECT_FALSE(s->hasPendingChanges());
        s->setFloat("f", -0.0f);  // equal as floats, but another value
        EXPECT_TRUE(s->hasPendingChanges());
        EXPECT_TRUE(s->commit());
    }
    // The default is positive, so the sign can only come from the stored -0.0.
    EXPECT_TRUE(std::signbit(open()->getFloat("f", 1.0f)));
}

TEST_F(PrefsStoreTest, ClosingCommitsWhatIsPending) {
    {
        auto s = open();
        // There is no commit here on purpose: leaving the scope destroys the store, and that has
        // to save the key.
        s->setString("name", "kept");
    }
    EXPECT_EQ(open()->getString("name"), "kept");
    EXPECT_TRUE(logs_.empty());
}

TEST_F(PrefsStoreTest, CreatesMissingParentFolders) {
    // Neither "a" nor "b" exists yet, so two levels of folder have to be made.
    const fs::path file = dir_ / "a" / "b" / "prefs.sqlite";
    {
        auto s = open(file);
        s->setInt("x", 1);
        EXPECT_TRUE(s->commit());
    }
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(open(file)->getInt("x"), 1);
    EXPECT_TRUE(logs_.empty());
}

// Tests run as root, where file permissions do not stop writes; another connection holding the
// write lock does.
TEST_F(PrefsStoreTest, FailedCommitKeepsTheChangesPendingUntilOneSucceeds) {
    sqlite3* other = nullptr;
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write, so a commit
    // by the store finds the file locked. ROLLBACK gives the lock back and changes nothing.
    const auto lock = [&] { ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK); };
    const auto unlock = [&] { ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK); };
    {
        auto s = open();
        s->setInt("keep", 1);
        s->setInt("gone", 2);
        ASSERT_TRUE(s->commit());
        // Opened after the first commit, when the file and its table exist.
        ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);

        lock();
        s->deleteKey("gone");
        s->setString("new", "x");
        EXPECT_FALSE(s->commit());
        EXPECT_FALSE(s->commit());
        ASSERT_EQ(logs_.size(), 1u);  // one line for the whole streak
        EXPECT_NE(logs_[0].find(file_.string()), std::string::npos) << logs_[0];
        EXPECT_TRUE(s->hasPendingChanges());
        // The store goes on serving the values set in memory although they could not be saved.
        EXPECT_EQ(s->getString("new"), "x");
        unlock();
        // Neither failed commit left part of its work behind: "gone" is still there and "new" is
        // not.
        EXPECT_EQ(keysInFile(file_), "gone,keep");

        // Nothing is set again before this: the deletion and the new key were kept from the failed
        // attempts.
        EXPECT_TRUE(s->commit());
        EXPECT_FALSE(s->hasPendingChanges());
        EXPECT_EQ(keysInFile(file_), "keep,new");

        lock();
        // A pending deleteAll has to survive a failed commit as well, together with the key set
        // after it.
        s->deleteAll();
        s->setInt("after", 3);
        EXPECT_FALSE(s->commit());
        EXPECT_EQ(logs_.size(), 2u);  // a new streak, a new line
        // The lock has to go before the store does, as its closing commit is the one expected to
        // succeed.
        unlock();
    }  // closing retries
    sqlite3_close(other);
    auto s = open();
    // Had the deleteAll been dropped after the failure, "keep" and "new" would still be listed.
    EXPECT_EQ(keysInFile(file_), "after");
    EXPECT_EQ(s->getInt("after"), 3);
}

TEST_F(PrefsStoreTest, UnreadableFilesAreMovedAsideAndTheStoreStartsEmpty) {
    // A good store with three rows. The cases that start from it spoil just the row "c", yet the
    // whole file is expected to be moved aside: "a" and "b" are not rescued one by one.
    const auto validStore = [&](const fs::path& file) {
        auto s = open(file);
        s->setInt("a", 1);
        s->setInt("b", 2);
        s->setInt("c", 3);
        s->commit();
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"garbage bytes",
         [](const fs::path& f) {
             std::string junk;
             for (int i = 0; i < 400; ++i) junk += "not a database ";
             writeBytes(f, junk);
         }},
        {"truncated database",
         [&](const fs::path& f) {
             {
                 // The inner scope closes the store before the file is cut, so the data is no
                 // longer waiting in a -wal file.
                 auto s = open(f);
                 for (int i = 0; i < 400; ++i) s->setString("key" + std::to_string(i), std::string(300, 'v'));
             }
             // A database file is made of whole pages of at least 512 bytes, so half of it plus
             // 123 bytes ends inside a page.
             fs::resize_file(f, fs::file_size(f) / 2 + 123);
         }},
        {"another program's database",
         [](const fs::path& f) {
             // A sound SQLite file, but without the store's table: being readable is not enough to
             // be accepted, and the other program's data must not be overwritten.
             execSql(f, "CREATE TABLE settings(name TEXT PRIMARY KEY, val); INSERT INTO settings VALUES('volume', 3)");
         }},
        {"row of unknown type",
         [&](const fs::path& f) {
             validStore(f);
             // 9 is not a type the store writes.
             execSql(f, "UPDATE prefs SET type = 9 WHERE key = 'c'");
         }},
        {"value not of its row's type",
         [&](const fs::path& f) {
             validStore(f);
             execSql(f, "UPDATE prefs SET value = 'loud' WHERE key = 'c'");
         }},
        {"int out of range",
         [&](const fs::path& f) {
             validStore(f);
             // This is 2 to the power 32. Cut down to 32 bits it would read as 0 and pass for a
             // normal value, so the range has to be checked.
             execSql(f, "UPDATE prefs SET value = 4294967296 WHERE key = 'c'");
         }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // A folder for each case lets corruptCopies() count that case's files alone.
        const fs::path dir = dir_ / std::to_string(i);
        const fs::path file = dir / "prefs.sqlite";
        fs::create_directories(dir);
        cases[i].make(file);
        // Taken after the damage is done, since the copy has to match the file as the store finds
        // it.
        const std::string before = readBytes(file);
        // Some cases open a store of their own while making the file, so their lines are dropped
        // here.
        logs_.clear();
        {
            auto s = open(file);
            EXPECT_TRUE(s->entries().empty());
            // The store has to be usable straight away, with a new file at the old path.
            s->setInt("fresh", 5);
            EXPECT_TRUE(s->commit());
        }
        const auto copies = corruptCopies(dir);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(std::regex_match(copies[0].filename().string(), std::regex(R"(prefs\.sqlite\.corrupt-[0-9]+)")))
            << copies[0];
        // Compared inside EXPECT_TRUE so that a failure does not print two whole binary files.
        EXPECT_TRUE(readBytes(copies[0]) == before) << "the copy is not the file as it was";
        // One line has to tell both the file that was bad and the place it went to.
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_NE(logs_[0].find(file.string()), std::string::npos) << logs_[0];
        EXPECT_NE(logs_[0].find(copies[0].string()), std::string::npos) << logs_[0];

        logs_.clear();
        // Opening again shows that the replacement is a sound file: nothing is logged and the new
        // key is there.
        auto s = open(file);
        EXPECT_TRUE(logs_.empty());
        EXPECT_EQ(s->getInt("fresh"), 5);
        EXPECT_EQ(s->entries().size(), 1u);
    }
}

TEST_F(PrefsStoreTest, ZeroLengthFileIsAFirstRun) {
    // SQLite reads a file of no bytes as an empty database, so nothing may be moved aside or
    // logged.
    writeBytes(file_, "");
    {
        auto s = open();
        EXPECT_TRUE(s->entries().empty());
        s->setInt("x", 1);
        EXPECT_TRUE(s->commit());
    }
    EXPECT_EQ(open()->getInt("x"), 1);
    EXPECT_TRUE(logs_.empty());
    EXPECT_TRUE(corruptCopies(dir_).empty());
}

// A crash in the middle of a rollback-journal transaction (a new file passes through one when
// the store switches it to WAL) leaves a hot journal that must be rolled back, not taken for
// damage. The state is made by copying the files of a transaction still open.
TEST_F(PrefsStoreTest, JournalLeftByACrashIsRolledBack) {
    {
        auto s = open();
        // Enough data to fill many pages, so that the update below touches more than one.
        for (int i = 0; i < 200; ++i) s->setString("key" + std::to_string(i), std::string(300, 'a'));
    }
    const fs::path live = dir_ / "live.sqlite";
    fs::copy_file(file_, live);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(live.c_str(), &db), SQLITE_OK);
    // Leaving WAL mode makes SQLite keep the old pages in a -journal file. With room for one page
    // in the cache, the UPDATE has to write changed pages into the database before any commit, so
    // the copied file really is half changed.
    const char* halfDone = "PRAGMA journal_mode=DELETE; PRAGMA cache_size=1; BEGIN; UPDATE prefs SET value = 'changed'";
    ASSERT_EQ(sqlite3_exec(db, halfDone, nullptr, nullptr, nullptr), SQLITE_OK);
    // Both copies are taken while the transaction is open; closing the connection first would roll
    // it back and remove the journal.
    fs::copy_file(live, file_, fs::copy_options::overwrite_existing);
    // SQLite finds a journal by the name of its database, so the copy has to be renamed along with
    // it.
    fs::copy_file(live.string() + "-journal", file_.string() + "-journal");
    sqlite3_close(db);

    auto s = open();
    EXPECT_TRUE(logs_.empty()) << (logs_.empty() ? "" : logs_.front());
    // All 200 values have to be the old ones: a single 'changed' would mean the journal was
    // ignored, and an empty store that the file was taken for damaged.
    ASSERT_EQ(s->entries().size(), 200u);
    for (const auto& e : s->entries()) ASSERT_EQ(e.stringValue, std::string(300, 'a')) << e.key;
}

TEST_F(PrefsStoreTest, MovingAsideTakesTheWalAlongAndKeepsEarlierCopies) {
    const fs::path wal = file_.string() + "-wal";
    writeBytes(file_, std::string(5000, 'x'));
    // SQLite would pair a -wal file left behind with the new database at the same path, so it has
    // to leave together with the file it belongs to.
    writeBytes(wal, std::string(5000, 'w'));
    EXPECT_TRUE(open()->entries().empty());
    auto copies = corruptCopies(dir_);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(readBytes(copies[0].string() + "-wal") == std::string(5000, 'w'))
        << "the -wal did not move along intact";

    // A second bad file at the same path, moved aside soon after the first: the new copy needs a
    // name that is still free.
    writeBytes(file_, std::string(5000, 'y'));
    EXPECT_TRUE(open()->entries().empty());
    copies = corruptCopies(dir_);
    ASSERT_EQ(copies.size(), 2u);
    // The copies are sorted by name, so this also expects the older one to sort first.
    EXPECT_TRUE(readBytes(copies[0]) + readBytes(copies[1]) == std::string(5000, 'x') + std::string(5000, 'y'))
        << "an earlier copy was replaced";
    // One line for each file moved aside.
    EXPECT_EQ(logs_.size(), 2u);
}

TEST_F(PrefsStoreTest, WithoutAUsableFileTheStoreWorksInMemoryOnly) {
    struct Case {
        const char* name;
        fs::path file;
        std::function<void()> make;
    };
    // In the first case a plain file stands where the parent folder should be; in the second the
    // store's own path is a folder that holds somebody's file.
    const std::vector<Case> cases = {
        {"its folder cannot be made", dir_ / "plain" / "prefs.sqlite", [&] { writeBytes(dir_ / "plain", "a file"); }},
        {"the path is a folder", dir_ / "folder",
         [&] {
             fs::create_directories(dir_ / "folder");
             writeBytes(dir_ / "folder" / "mine.txt", "mine");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        logs_.clear();
        {
            auto s = open(c.file);
            // The problem is reported when the store opens, not at the first commit.
            ASSERT_EQ(logs_.size(), 1u);
            EXPECT_NE(logs_[0].find(c.file.string()), std::string::npos) << logs_[0];
            s->setInt("x", 7);
            EXPECT_EQ(s->getInt("x"), 7);
            // Values can be read back in memory, but commit() stays honest and returns false, and
            // the changes stay pending.
            EXPECT_FALSE(s->commit());  // nothing reached the disk
            EXPECT_FALSE(s->commit());
            EXPECT_TRUE(s->hasPendingChanges());
        }
        // Checked after the store is closed: neither the two failed commits nor the closing one
        // adds a line.
        EXPECT_EQ(logs_.size(), 1u);
    }
    // An unusable folder is left where it is, contents included, and not moved aside like a
    // damaged file.
    EXPECT_EQ(readBytes(dir_ / "folder" / "mine.txt"), "mine");
    EXPECT_TRUE(corruptCopies(dir_).empty());
}

TEST_F(PrefsStoreTest, EmptyPathIsAStoreInMemoryByRequest) {
    PrefsStore s({}, [this](const std::string& line) { logs_.push_back(line); });
    s.setInt("x", 7);
    EXPECT_EQ(s.getInt("x"), 7);
    // Unlike a store whose file failed, one opened with an empty path reports success and has
    // nothing pending afterwards: keeping the values in memory is all that was asked for.
    EXPECT_TRUE(s.commit());
    EXPECT_FALSE(s.hasPendingChanges());
    EXPECT_TRUE(logs_.empty());
}

// What prefs_crash_writer holds after committing a frame (must match its main()).
void expectFrame(const PrefsStore& s, int frame) {
    // Each value is worked out from the frame number alone, so keys from two different commits
    // cannot pass together. Frame 10 gives score 303, a journal of 370 times 'k' and no "odd" key.
    const auto f = static_cast<std::uint32_t>(frame);
    EXPECT_EQ(s.getInt("frame"), frame);
    EXPECT_EQ(s.getInt("score"), frame * 31 - 7);
    EXPECT_EQ(s.getInt("neg"), -frame);
    EXPECT_EQ(bits(s.getFloat("sensitivity")), 0x3f800000u + f * 977u);
    EXPECT_EQ(bits(s.getFloat("nan")), 0x7fc00000u | (f & 0x3fffffu));
    EXPECT_EQ(s.getString("name"), "player-" + std::to_string(frame));
    EXPECT_EQ(s.getString("journal"), std::string((f * 37u) % 5000u, static_cast<char>('a' + f % 26u)));
    EXPECT_EQ(s.getInt("odd", -1), frame % 2 ? frame : -1);
    // Seven keys are set in each frame and "odd" is there in odd ones only, which makes 8 or 7.
    EXPECT_EQ(s.entries().size(), frame % 2 ? 8u : 7u);
}

TEST_F(PrefsStoreTest, KilledWriterLeavesTheLastCommittedFrame) {
    std::mt19937 rng(0x6b6f72);
    // All rounds use the same file, and the writer carries on from the frame it finds, so this
    // number is the starting point of the next round.
    int stored = 0;  // the frame the store held after the previous round
    for (int round = 0; round < 12; ++round) {
        // Two rounds kill the writer early (while it starts or opens the store), the others after
        // a random number of reported commits and a random few microseconds more.
        const bool early = round < 2;
        const int killAfterLines = early ? 0 : std::uniform_int_distribution<int>(1, 150)(rng);
        const int delayUs = std::uniform_int_distribution<int>(0, early ? 40000 : 400)(rng);
        SCOPED_TRACE("round " + std::to_string(round) + ", kill after " + std::to_string(killAfterLines) +
                     " lines + " + std::to_string(delayUs) + " us");

        int out[2];
        // O_CLOEXEC keeps the pipe's own descriptors out of the writer; the copy that dup2 makes
        // on its standard output stays open. When the writer dies, its write end is gone with it.
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string program = PREFS_CRASH_WRITER_PATH, store = file_.string();
        // posix_spawn takes non-const strings, hence the std::string copies and data().
        char* argv[] = {program.data(), store.data(), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // While this process holds a write end, the pipe never reports its end, and the reading
        // below would run into the deadline.
        close(out[1]);
        ASSERT_EQ(spawned, 0) << program;

        // One deadline covers all reads of a round, so a writer that hangs fails the test instead
        // of blocking it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string output;
        int lines = 0;
        bool eof = false;
        // Waits for output until the deadline and adds what arrives. It returns false on a timeout
        // and at the end of the output, and sets eof in the second case only, which lets the
        // checks below tell them apart.
        const auto readSome = [&] {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{out[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[4096];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) {
                eof = true;
                return false;
            }
            output.append(buf, static_cast<std::size_t>(n));
            // Counted over all the output, since a read may end in the middle of a line or bring
            // several at once.
            lines = static_cast<int>(std::count(output.begin(), output.end(), '\n'));
            return true;
        };
        // In the early rounds the goal is 0 lines, so the loop is skipped and the delay alone
        // decides when the writer dies.
        while (lines < killAfterLines && readSome()) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        kill(pid, SIGKILL);
        // Lines already in the pipe outlive the writer; they are commits it reported and have to
        // be counted.
        while (!eof && readSome()) {
        }
        close(out[0]);
        int status = 0;
        // The writer is reaped before the checks that can end the test, so no zombie is left
        // behind.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(eof) << "the writer's output did not end in time";
        // The writer stops by itself after a failed commit, and its alarm would end it with
        // another signal; either way the round would not have tested a kill.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended by itself: " << status;
        if (!early) {
            ASSERT_GE(lines, killAfterLines);
        }

        // The last complete line is the last commit the writer reported.
        int reported = stored;
        // Cuts off an unfinished last line: "12\n13\n1" leaves "12\n13\n". Without any newline
        // rfind gives npos, npos + 1 wraps to 0, and the empty text leaves reported at the frame
        // of the previous round.
        std::istringstream in(output.substr(0, output.rfind('\n') + 1));
        for (std::string line; std::getline(in, line);) reported = std::stoi(line);

        logs_.clear();
        auto s = open();
        // A kill must not look like damage: an empty log shows that the file was neither moved
        // aside nor refused.
        EXPECT_TRUE(logs_.empty()) << (logs_.empty() ? "" : logs_.front());
        // Gives 0 when no commit has ever completed, as can happen in the early rounds.
        const int frame = s->getInt("frame");
        // At most one more commit completed after the last report.
        EXPECT_TRUE(frame == reported || frame == reported + 1)
            << "store at frame " << frame << ", reported " << reported;
        // Checks the whole frame, so a commit that was stored only in part is caught even when its
        // number is right.
        if (frame > 0) expectFrame(*s, frame);
        else EXPECT_TRUE(s->entries().empty());
        // Each round builds on the file left by the one before, so going on after a failure would
        // only repeat it.
        if (::testing::Test::HasFailure()) return;
        stored = frame;
    }
    EXPECT_GT(stored, 0);  // the writer really got going
}

}  // namespace
