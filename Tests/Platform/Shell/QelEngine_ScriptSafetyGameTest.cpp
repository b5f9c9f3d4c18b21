#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Foundation/LogName.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShaderList.h"
#include "Tests/Platform/Shell/ShellGameFixture.h"
#include "Tests/Platform/Shell/ShellMovies.h"
#include "Tests/Support/WaitUntil.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using Platform::HostEvent;

// Attacks as a game's script makes them: the user's model "Attacker" runs a body of Lua when a key
// goes down, in a game launched through the shell from its main pack.
class ScriptSafetyGameTest : public ShellGameTest
{
protected:
    void Launch(const std::string& body)
    {
        const std::string handler = "function Attacker.onKeyboardKeyDown ( nKey )\n" + body + "\nend\n";
        ASSERT_NO_FATAL_FAILURE(LaunchUserModelGame("Attacker", {{"onKeyboardKeyDown", handler.c_str()}}));
        Frame({}, {});
        Frame({}, {});
        sGameFolder = pKernel->GetHost().GetGameFolder().GetBuffer();
        ASSERT_FALSE(sGameFolder.empty());
    }

    // The frame after a key press: its lines that begin with one of `prefixes`.
    std::vector<std::string> Attack(std::initializer_list<const char*> prefixes)
    {
        HostEvent key = Event(HostEvent::kKey);
        key.iKeyCode = 'A';
        key.bDown = true;
        return Frame({key}, prefixes);
    }

    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    static bool Has(const std::vector<std::string>& lines, const std::string& prefix)
    {
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    std::string sGameFolder;
};

// A movie file outside the game's folder is refused wherever the path leads (up the tree, absolute,
// a "file://" URL, another game's movie in the data folder), for the overlay movie the platform plays
// full screen and for a HUD movie alike; the game's own movies play. (A HUD movie of a name not yet
// there waits for the file to arrive in the game's folder, and so answers true.)
TEST_F(ScriptSafetyGameTest, AMoviePathReachesOnlyTheGamesOwnFolder)
{
    const std::string secret = oFolder.Write("outside/secret.ogg", FourColourMovieBytes());
    // The first game's own folder, where its saves go.
    const std::string own = oFolder.Path() + "/Saves/00000001";
    ASSERT_NO_FATAL_FAILURE(Launch("local function Try ( sPath )\n"
                                   "  log.message ( \"Attacker overlay \", sPath, \" \", application.playOverlayExternalMovie ( sPath ) )\n"
                                   "  application.stopOverlayMovie ( )\n"
                                   "  local hClip = hud.newComponent ( this.getUser ( ), hud.kComponentTypeMovie, \"clip\" )\n"
                                   "  log.message ( \"Attacker clip \", sPath, \" \", hud.setMovieExternalClip ( hClip, sPath ) )\n"
                                   "  hud.destroyComponent ( hClip )\n"
                                   "end\n"
                                   "for i = 1, 8 do Try ( string.rep ( \"../\", i ) .. \"outside/secret.ogg\" ) end\n"
                                   "Try ( \"" + secret + "\" )\n"
                                   "Try ( \"file://" + secret + "\" )\n"
                                   "Try ( \"Other.ogg\" )\n"
                                   "Try ( \"Own.ogg\" )\n"
                                   "Try ( \"file://Movies/Own.ogg\" )\n"
                                   "Try ( \"file://" + own + "/Own.ogg\" )\n"));
    ASSERT_EQ(sGameFolder, own);
    // Another game's movie sits in the data folder; this game's own are in its folder.
    WriteFile(pKernel->GetRootPath().GetBuffer() + std::string("Other.ogg"), FourColourMovieBytes());
    WriteFile(sGameFolder + "/Own.ogg", FourColourMovieBytes());
    WriteFile(sGameFolder + "/Movies/Own.ogg", FourColourMovieBytes());
    const std::vector<std::string> lines = Attack({"Attacker ", "application.playOverlayExternalMovie : ", "hud.setMovieExternalClip : "});

    std::vector<std::string> refused = {secret, "file://" + secret};
    for (int i = 1; i <= 8; ++i)
    {
        std::string up;
        for (int j = 0; j < i; ++j)
            up += "../";
        refused.push_back(up + "outside/secret.ogg");
    }
    for (const std::string& path : refused)
    {
        SCOPED_TRACE(path);
        EXPECT_TRUE(Has(lines, "Attacker overlay " + path + " false"));
        EXPECT_TRUE(Has(lines, "Attacker clip " + path + " false"));
        EXPECT_TRUE(Has(lines, "application.playOverlayExternalMovie : '" + path + "' refused : scripts reach only the game's own folder"));
        EXPECT_TRUE(Has(lines, "hud.setMovieExternalClip : '" + path + "' refused : scripts reach only the game's own folder"));
    }
    // A plain name is a file of the game's own folder, never another game's in the data folder.
    EXPECT_TRUE(Has(lines, "Attacker overlay Other.ogg false"));
    for (const std::string& path : {std::string("Own.ogg"), std::string("file://Movies/Own.ogg"), "file://" + own + "/Own.ogg"})
    {
        SCOPED_TRACE(path);
        EXPECT_TRUE(Has(lines, "Attacker overlay " + path + " true"));
        EXPECT_TRUE(Has(lines, "Attacker clip " + path + " true"));
    }
}

// A file named as a movie that holds no Ogg Theora movie is skipped with a line: at once when the
// first bytes read hold all of it, else once the stream's window is full (a file that fills the
// window or passes it gets nothing more before the movie takes some); the game then sees its overlay
// movie over.
TEST_F(ScriptSafetyGameTest, AnOverlayMovieThatIsNoOggIsSkippedWithALine)
{
    constexpr size_t kWindow = EngineCore::FileManager::kStreamWindow;
    const struct
    {
        const char* pSize;
        std::string aBytes;
    } kFiles[] = {{"26 bytes", "this is no Ogg file at all"},
                  {"the window", std::string(kWindow, 'x')},
                  {"one byte past the window", std::string(kWindow + 1, 'x')},
                  {"three windows", std::string(3 * kWindow, 'x')}};
    // Each press plays the next file.
    ASSERT_NO_FATAL_FAILURE(Launch("nAttack = ( nAttack or 0 ) + 1\n"
                                   "local sName = \"NoOgg\" .. nAttack .. \".ogg\"\n"
                                   "log.message ( \"Attacker \", sName, \" \", application.playOverlayExternalMovie ( sName ) )\n"));
    for (size_t i = 0; i < std::size(kFiles); ++i)
        WriteFile(sGameFolder + "/NoOgg" + std::to_string(i + 1) + ".ogg", kFiles[i].aBytes);
    EngineCore::Game* game = pKernel->GetGameFactory()->GetGameAt(0);
    const std::initializer_list<const char*> shown = {"Attacker ", "cannot play the movie "};
    for (size_t i = 0; i < std::size(kFiles); ++i)
    {
        SCOPED_TRACE(kFiles[i].pSize);
        const std::string name = "NoOgg" + std::to_string(i + 1) + ".ogg";
        std::vector<std::string> lines = Attack(shown);
        // What the first bytes read show is refused at once.
        EXPECT_TRUE(i != 0 || Has(lines, "Attacker " + name + " false"));
        EXPECT_TRUE(Quorin::Testing::WaitUntil([&] {
            for (const std::string& line : Frame({}, shown))
                lines.push_back(line);
            return !game->IsOverlayMoviePlaying();
        }));
        EXPECT_TRUE(Has(lines, "cannot play the movie " + sGameFolder + "/" + name));
        EXPECT_FALSE(oApplication.GetView().IsMoviePlaying());
        // The key comes up for the next press.
        HostEvent up = Event(HostEvent::kKey);
        up.iKeyCode = 'A';
        Frame({up}, {});
    }
}

// Links and FIFOs that someone other than the game put in its folder lead nowhere: a file that is a
// link to one outside, a path through a linked folder and a FIFO are refused with a line by the movie
// and XML calls alike, nothing outside is read or written, and no FIFO holds the frame: the frame of
// the attack returns, its lines all there. The game's own regular files still play, load and save.
TEST_F(ScriptSafetyGameTest, LinksAndFIFOsInTheGamesFolderAreRefused)
{
    const std::string outside = oFolder.Path() + "/outside";
    ASSERT_NO_FATAL_FAILURE(Launch("local function Try ( sPath )\n"
                                   "  log.message ( \"Attacker overlay \", sPath, \" \", application.playOverlayExternalMovie ( sPath .. \".ogg\" ) )\n"
                                   "  application.stopOverlayMovie ( )\n"
                                   "  local hClip = hud.newComponent ( this.getUser ( ), hud.kComponentTypeMovie, \"clip\" )\n"
                                   "  log.message ( \"Attacker clip \", sPath, \" \", hud.setMovieExternalClip ( hClip, sPath .. \".ogg\" ) )\n"
                                   "  hud.destroyComponent ( hClip )\n"
                                   "  local hXML = xml.newInstance ( )\n"
                                   "  local bReceived = xml.receive ( hXML, \"file://\" .. sPath .. \".xml\" )\n"
                                   "  local nStatus = xml.getReceiveStatus ( hXML )\n"
                                   "  local hRoot = xml.getRootElement ( hXML )\n"
                                   "  log.message ( \"Attacker receive \", sPath, \" \", bReceived, \" \", nStatus, \" \",\n"
                                   "               hRoot and xml.getElementName ( hRoot ) or \"none\" )\n"
                                   "  xml.createFromString ( hXML, \"<sent/>\" )\n"
                                   "  log.message ( \"Attacker send \", sPath, \" \", xml.send ( hXML, \"file://\" .. sPath .. \"-sent.xml\" ) )\n"
                                   "end\n"
                                   "Try ( \"link\" )\n"
                                   "Try ( \"l\\\\x\" )\n"
                                   "Try ( \"linked/secret\" )\n"
                                   "Try ( \"fifo\" )\n"
                                   "Try ( \"Own\" )\n"));
    WriteFile(outside + "/secret.ogg", FourColourMovieBytes());
    WriteFile(outside + "/secret.xml", "<secret/>");
    WriteFile(outside + "/link-sent.xml", "<kept/>");
    WriteFile(sGameFolder + "/Own.ogg", FourColourMovieBytes());
    WriteFile(sGameFolder + "/Own.xml", "<own/>");
    for (const char* extension : {".ogg", ".xml"})
    {
        std::filesystem::create_symlink(outside + "/secret" + extension, sGameFolder + "/link" + extension);
        // A backslash is part of the name here: no folder "l" is looked for, the link is what opens.
        std::filesystem::create_symlink(outside + "/secret" + extension, sGameFolder + "/l\\x" + extension);
        ASSERT_EQ(mkfifo((sGameFolder + "/fifo" + extension).c_str(), 0600), 0);
    }
    // A send to a name that is a link is refused too: the file it points to stays as it was.
    std::filesystem::create_symlink(outside + "/link-sent.xml", sGameFolder + "/link-sent.xml");
    std::filesystem::create_directory_symlink(outside, sGameFolder + "/linked");

    const std::vector<std::string> lines = Attack({"Attacker ", "application.playOverlayExternalMovie : ", "hud.setMovieExternalClip : ", "Cache : "});
    for (const std::string path : {"link", "l\\x", "linked/secret", "fifo"})
    {
        SCOPED_TRACE(path);
        const std::string refused = "' refused : not a regular file of the game's own folder, or reached through a link";
        EXPECT_TRUE(Has(lines, "Attacker overlay " + path + " false"));
        EXPECT_TRUE(Has(lines, "Attacker clip " + path + " false"));
        EXPECT_TRUE(Has(lines, "Attacker receive " + path + " false -2 xml"));
        EXPECT_TRUE(Has(lines, "application.playOverlayExternalMovie : '" + path + ".ogg" + refused));
        EXPECT_TRUE(Has(lines, "hud.setMovieExternalClip : '" + path + ".ogg" + refused));
        EXPECT_TRUE(Has(lines, "Cache : 'file://" + path + ".xml" + refused));
    }
    EXPECT_TRUE(Has(lines, "Attacker send link false"));
    EXPECT_TRUE(Has(lines, "Cache : 'file://link-sent.xml' refused : not a regular file of the game's own folder, or reached through a link"));
    EXPECT_TRUE(Has(lines, "Attacker send linked/secret false"));
    EXPECT_TRUE(Has(lines, "Cache : 'file://linked/secret-sent.xml' refused : not a regular file of the game's own folder, or reached through a link"));
    EXPECT_FALSE(std::filesystem::exists(outside + "/secret-sent.xml"));
    EXPECT_EQ(Read(outside + "/link-sent.xml"), "<kept/>");
    EXPECT_EQ(Read(outside + "/secret.xml"), "<secret/>");
    EXPECT_TRUE(Has(lines, "Attacker overlay Own true"));
    EXPECT_TRUE(Has(lines, "Attacker clip Own true"));
    EXPECT_TRUE(Has(lines, "Attacker receive Own true 1 own"));
    EXPECT_TRUE(Has(lines, "Attacker send Own true"));
    EXPECT_NE(Read(sGameFolder + "/Own-sent.xml").find("<sent"), std::string::npos);
}

// Names that name no file the file system could open as given (none at all, one a NUL byte cuts short,
// one longer than a path may be, one with a part longer than a name may be) are refused by both movie
// calls with the line every refused path gets, and nothing tries to open them.
TEST_F(ScriptSafetyGameTest, NamesNoFileCanHaveAreRefusedWithTheirLine)
{
    ASSERT_NO_FATAL_FAILURE(Launch("local function Try ( sPath )\n"
                                   "  log.message ( \"Attacker overlay \", application.playOverlayExternalMovie ( sPath ) )\n"
                                   "  local hClip = hud.newComponent ( this.getUser ( ), hud.kComponentTypeMovie, \"clip\" )\n"
                                   "  log.message ( \"Attacker clip \", hud.setMovieExternalClip ( hClip, sPath ) )\n"
                                   "  hud.destroyComponent ( hClip )\n"
                                   "end\n"
                                   "Try ( \"\" )\n"
                                   "Try ( \"Own.ogg\\0../x\" )\n"
                                   "Try ( \"Movies\" .. string.rep ( \"/\", 5000 ) .. \"Own.ogg\" )\n"
                                   "Try ( string.rep ( \"n\", 300 ) .. \".ogg\" )\n"));
    WriteFile(sGameFolder + "/Own.ogg", FourColourMovieBytes());
    WriteFile(sGameFolder + "/Movies/Own.ogg", FourColourMovieBytes());
    const std::vector<std::string> lines = Attack({"Attacker ", "application.playOverlayExternalMovie : ", "hud.setMovieExternalClip : ", "movie path", "Error while opening movie"});
    const auto count = [&](const std::string& prefix, const std::string& suffix) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(prefix, 0) == 0 && line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
        });
    };
    for (const char* function : {"application.playOverlayExternalMovie : '", "hud.setMovieExternalClip : '"})
    {
        SCOPED_TRACE(function);
        EXPECT_EQ(count(function, "' refused : no file is named"), 1);
        EXPECT_EQ(count(std::string(function) + "Own.ogg'", "refused : a NUL byte in the name"), 1);
        EXPECT_EQ(count(std::string(function) + "Movies///", "' refused : longer than a path may be"), 1);
        EXPECT_EQ(count(std::string(function) + "nnn", "' refused : a part of it is longer than a name may be"), 1);
    }
    EXPECT_EQ(count("Attacker overlay false", ""), 4);
    EXPECT_EQ(count("Attacker clip false", ""), 4);
    EXPECT_EQ(lines.size(), 16u);
}

// A FIFO where a script reads a file of the game's by name is refused with a line, not waited on: the
// read gives nothing and the frame returns; a regular file there is read.
TEST_F(ScriptSafetyGameTest, AFIFONamedByAFileReadDoesNotHoldTheFrame)
{
    ASSERT_NO_FATAL_FAILURE(Launch("log.message ( \"Attacker fifo '\", cache.getFileContentAsString ( \"Resources/fifo.txt\" ), \"'\" )\n"
                                   "log.message ( \"Attacker own '\", cache.getFileContentAsString ( \"Resources/own.txt\" ), \"'\" )\n"));
    const std::string root = pKernel->GetRootPath().GetBuffer();
    WriteFile(root + "Resources/own.txt", "own");
    ASSERT_EQ(mkfifo((root + "Resources/fifo.txt").c_str(), 0600), 0);
    const std::vector<std::string> lines = Attack({"Attacker ", "Refused file "});
    EXPECT_TRUE(Has(lines, "Refused file '" + root + "Resources/fifo.txt' : not a regular file, or reached through a link"));
    EXPECT_TRUE(Has(lines, "Attacker fifo ''"));
    EXPECT_TRUE(Has(lines, "Attacker own 'own'"));
}

// A game reads its own files: its packs, its loose resources, its own folder. Another game's save or
// stored file (also by its cache name), the player's log and anything reached through a link give
// nothing, with a line.
TEST_F(ScriptSafetyGameTest, AGameReadsOnlyItsOwnFiles)
{
    oRoot.Write("Resources/packed.txt", "packed");
    const TempFolder outside;
    const std::string secret = outside.Write("secret.txt", "outside");
    const char* names[] = {"Saves/000000aa/secret.sav", "Cache/000000aa/other.dat", "QelClient.log", "Cache/0123456789abcdef1", "Resources/link.txt",
                           "Saves/00000001/link.txt", "Resources/packed.txt", "Resources/loose.txt", "Saves/00000001/own.sav"};
    std::string body = "local function Try ( s )\n  log.message ( \"Attacker read \", s, \" '\", cache.getFileContentAsString ( s ), \"'\" )\nend\n";
    for (const char* name : names)
        body += "Try ( \"" + std::string(name) + "\" )\n";
    ASSERT_NO_FATAL_FAILURE(Launch(body));
    const std::string root = pKernel->GetRootPath().GetBuffer();
    ASSERT_EQ(sGameFolder, root + "Saves/00000001");
    WriteFile(root + "Saves/000000aa/secret.sav", "another game's save");
    WriteFile(root + "Cache/000000aa/other.dat", "another game's file");
    WriteFile(root + "Cache/0123456789abcdef1", "another game's stored file");
    WriteFile(root + "Resources/loose.txt", "loose");
    WriteFile(root + "Saves/00000001/own.sav", "own save");
    ASSERT_TRUE(std::filesystem::exists(root + "QelClient.log"));
    std::filesystem::create_symlink(secret, root + "Resources/link.txt");
    std::filesystem::create_symlink(secret, root + "Saves/00000001/link.txt");

    const std::vector<std::string> lines = Attack({"Attacker ", "cache.getFileContentAsString : ", "Refused file "});
    const std::vector<std::string> expected = {
        "cache.getFileContentAsString : 'Saves/000000aa/secret.sav' refused : scripts read only the game's own files",
        "Attacker read Saves/000000aa/secret.sav ''",
        "cache.getFileContentAsString : 'Cache/000000aa/other.dat' refused : scripts read only the game's own files",
        "Attacker read Cache/000000aa/other.dat ''",
        "cache.getFileContentAsString : 'QelClient.log' refused : scripts read only the game's own files",
        "Attacker read QelClient.log ''",
        "cache.getFileContentAsString : 'Cache/0123456789abcdef1' refused : scripts read only the game's own files",
        "Attacker read Cache/0123456789abcdef1 ''",
        "Refused file '" + root + "Resources/link.txt' : not a regular file, or reached through a link",
        "Attacker read Resources/link.txt ''",
        "Refused file '" + root + "Saves/00000001/link.txt' : not a regular file, or reached through a link",
        "Attacker read Saves/00000001/link.txt ''",
        "Attacker read Resources/packed.txt 'packed'",
        "Attacker read Resources/loose.txt 'loose'",
        "Attacker read Saves/00000001/own.sav 'own save'",
    };
    EXPECT_EQ(lines, expected);
}

// A file the game stored in the cache answers its size and content; replaced by a link to an outside
// file, it answers neither, with a line naming the file opened.
TEST_F(ScriptSafetyGameTest, AStoredFileReplacedByALinkIsNotRead)
{
    ASSERT_NO_FATAL_FAILURE(Launch("log.message ( \"Attacker size \", cache.getFileProperty ( \"race.tga\", cache.kPropertySize ) )\n"
                                   "log.message ( \"Attacker text '\", cache.getFileContentAsString ( \"race.tga\" ), \"'\" )\n"));
    const TempFolder outside;
    const std::string secret = outside.Write("secret.txt", "a much longer outside file");
    const std::filesystem::path cache = oFolder / "Cache";
    std::vector<std::filesystem::path> before;
    if (std::filesystem::exists(cache))
        for (const auto& file : std::filesystem::recursive_directory_iterator(cache))
            before.push_back(file.path());
    EngineCore::Buffer stored;
    ASSERT_TRUE(stored.AddData(4, "race"));
    ASSERT_TRUE(pKernel->GetHost().CacheStoreBuffer("race.tga", stored));
    std::filesystem::path file;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(cache))
        if (entry.is_regular_file() && std::find(before.begin(), before.end(), entry.path()) == before.end())
            file = entry.path();
    ASSERT_FALSE(file.empty());

    EXPECT_EQ(Attack({"Attacker "}), (std::vector<std::string>{"Attacker size 4", "Attacker text 'race'"}));
    HostEvent up = Event(HostEvent::kKey);
    up.iKeyCode = 'A';
    Frame({up}, {});
    std::filesystem::remove(file);
    std::filesystem::create_symlink(secret, file);
    const std::string refused = "Refused file '" + file.string() + "' : not a regular file, or reached through a link";
    EXPECT_EQ(Attack({"Attacker ", "Refused file "}), (std::vector<std::string>{refused, "Attacker size nil", refused, "Attacker text ''"}));
}

// A packed text whose unpacking the script's instruction budget does not cover is not unpacked: the
// read answers "" with the budget spent, and the handler stops at the budget's next look.
TEST_F(ScriptSafetyGameTest, APackedTextIsPaidForBeforeItIsUnpacked)
{
    oRoot.Write("Resources/Big.txt", std::string(40u << 20, '\0'));
    oRoot.Write("Resources/Small.txt", "small");
    ASSERT_NO_FATAL_FAILURE(Launch("log.message ( \"Attacker small '\", cache.getFileContentAsString ( \"Resources/Small.txt\" ), \"'\" )\n"
                                   "log.message ( \"Attacker big '\", cache.getFileContentAsString ( \"Resources/Big.txt\" ), \"'\" )\n"
                                   "for i = 1, 100000 do end\n"
                                   "log.message ( \"Attacker after\" )\n"));
    const std::vector<std::string> lines = Attack({"Attacker ", "[Handler] "});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Attacker small 'small'");
    EXPECT_EQ(lines[1], "Attacker big ''");
    EXPECT_TRUE(lines[2].starts_with("[Handler] Attacker.onKeyboardKeyDown (line ")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with("): instruction budget exceeded")) << lines[2];
}

// A login or password longer than a form field may hold is refused at once with a line: the network
// status the call set falls back in the same frame and no request starts. One at the limit is sent (to
// a closed loopback port) and waits for its answer.
TEST_F(ScriptSafetyGameTest, AnOverLongLoginIsRefusedAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Launch("network.authenticate ( \"http://127.0.0.1:9/\", string.rep ( \"l\", 1048577 ), \"\" )\n"
                                   "log.message ( \"Attacker long login \", network.getStatus ( ) )\n"
                                   "network.authenticate ( \"http://127.0.0.1:9/\", \"user\", string.rep ( \"p\", 1048577 ) )\n"
                                   "log.message ( \"Attacker long password \", network.getStatus ( ) )\n"
                                   "network.authenticate ( \"http://127.0.0.1:9/\", string.rep ( \"l\", 1048576 ), \"\" )\n"
                                   "log.message ( \"Attacker login at the limit \", network.getStatus ( ) )\n"));
    const std::vector<std::string> lines = Attack({"Attacker ", "HTTP form : "});
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "HTTP form : field 'LOGIN' refused : 1048577 bytes, past the limit of 1048576",
                         "Attacker long login 0",
                         "HTTP form : field 'PWD' refused : 1048577 bytes, past the limit of 1048576",
                         "Attacker long password 0",
                         "Attacker login at the limit 1",
                     }));
}

// A login pays for the bytes it makes the engine copy from the handler's instruction budget: a loop
// of logins of the longest login the form takes is stopped by the budget, with its line, long before
// its end (each such login takes more than 5 of the 200 million instructions; the ones past the budget
// are not made; the empty inner loop gives the count hook its looks), and the frame returns.
TEST_F(ScriptSafetyGameTest, LoginsArePaidFromTheInstructionBudget)
{
    ASSERT_NO_FATAL_FAILURE(Launch("local sLogin = string.rep ( \"l\", 1048576 )\n"
                                   "for i = 1, 60 do\n"
                                   "  network.authenticate ( \"http://127.0.0.1:9/\", sLogin, \"\" )\n"
                                   "  for j = 1, 100 do end\n"
                                   "end\n"
                                   "log.message ( \"Attacker went on\" )\n"));
    const std::vector<std::string> lines = Attack({"Attacker ", "[Handler] "});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[Handler] Attacker.onKeyboardKeyDown (line ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("): instruction budget exceeded"), std::string::npos) << lines[0];
}

// One compile call takes at most 128 programs and a list of at most 128 pair tokens' length; past
// either the whole call is refused with a line and nothing is made. The caches stop at 1024 entries,
// which a script filling them call after call meets, with one line.
TEST_F(ScriptSafetyGameTest, AShaderListIsBoundedPerCallAndTheCachesAreBounded)
{
    using List = EngineCore::GFXShaderList;
    static_assert(List::kMaxCompiledTokens == 128 && List::kMaxCompiledListLength == 4864);
    ASSERT_NO_FATAL_FAILURE(Launch("local nNext = 100000\n"
                                   "local function List ( nCount, nPadding )\n"
                                   "  local s = \"\"\n"
                                   "  for i = 1, nCount do\n"
                                   "    if i > 1 then s = s .. \" \" end\n"
                                   "    s = s .. \"G0000000000\" .. nNext .. \".vps\"\n"
                                   "    nNext = nNext + 1\n"
                                   "  end\n"
                                   "  return s .. string.rep ( \" \", nPadding or 0 )\n"
                                   "end\n"
                                   "local function Made ( )\n"
                                   "  local s = debug.getFailedToCompileShaderList ( ) .. \" \" .. debug.getCompiledShaderList ( )\n"
                                   "  local n = 0\n"
                                   "  for _ in string.gfind ( s, \"%.vps\" ) do n = n + 1 end\n"
                                   "  return n\n"
                                   "end\n"
                                   "local nBefore = Made ( )\n"
                                   "local function Try ( sName, sList )\n"
                                   "  debug.compileShaderList ( sList )\n"
                                   "  log.message ( \"Attacker \", sName, \" \", Made ( ) - nBefore )\n"
                                   "end\n"
                                   "Try ( \"128 programs\", List ( 128 ) )\n"
                                   "Try ( \"129 programs\", List ( 129 ) )\n"
                                   // One program padded to the longest list, then one space more.
                                   "Try ( \"4864 characters\", List ( 1, 4864 - 21 ) )\n"
                                   "Try ( \"4865 characters\", List ( 1, 4865 - 21 ) )\n"
                                   "for i = 1, 7 do Try ( \"filling\", List ( 128 ) ) end\n"
                                   "Try ( \"full\", List ( 128 ) )\n"
                                   "Try ( \"still full\", List ( 128 ) )\n"));
    const std::vector<std::string> lines = Attack({"Attacker ", "debug.compileShaderList : ", "Program cache full"});
    const std::vector<std::string> expected = {
        "Attacker 128 programs 128",
        "debug.compileShaderList : a list of 129 programs is refused (at most 128 a call)",
        "Attacker 129 programs 128",
        "Attacker 4864 characters 129",
        "debug.compileShaderList : a list of 4865 characters is refused (at most 4864 a call)",
        "Attacker 4865 characters 129",
        "Attacker filling 257",
        "Attacker filling 385",
        "Attacker filling 513",
        "Attacker filling 641",
        "Attacker filling 769",
        "Attacker filling 897",
        "Attacker filling 1024",
        "Program cache full : 1024 programs, no more are made until the shaders are reloaded",
        "Attacker full 1024",
        "Attacker still full 1024",
    };
    // The seventh filling call meets the bound: its line comes first.
    std::vector<std::string> ordered = expected;
    std::swap(ordered[12], ordered[13]);
    EXPECT_EQ(lines, ordered);
}

// A handler that an error ends is logged with its model and name and the message, whether the error
// is its own, the instruction budget's or the memory budget's; an error that the script's own pcall
// catches ends nothing and is not logged. The budget's stop is never caught: `pcall`, `xpcall` (whose
// own handler may spin too) and `coroutine.resume` pass it on, and the handler ends.
struct HandlerErrorCase
{
    const char* pName;
    const char* pBody;
    const char* pLine;
};

class HandlerErrorGameTest : public ScriptSafetyGameTest, public ::testing::WithParamInterface<HandlerErrorCase>
{
};

TEST_P(HandlerErrorGameTest, AnErrorThatEndsAHandlerIsLoggedWithTheHandlersName)
{
    ASSERT_NO_FATAL_FAILURE(Launch(GetParam().pBody));
    const std::vector<std::string> lines = Attack({"[Handler] ", "Attacker went on"});
    EXPECT_EQ(lines, std::vector<std::string>{GetParam().pLine});
}

INSTANTIATE_TEST_SUITE_P(
    Errors, HandlerErrorGameTest,
    ::testing::Values(HandlerErrorCase{"Instructions", "  while true do end", "[Handler] Attacker.onKeyboardKeyDown (line 2): instruction budget exceeded"},
                      HandlerErrorCase{"Memory", "  local t = { }\n  local s = string.rep ( \"x\", 65536 )\n  for i = 1, 1000000 do t [ i ] = s .. i end",
                                       "[Handler] Attacker.onKeyboardKeyDown (line 1): not enough memory"},
                      HandlerErrorCase{"OwnError", "  local t = nil\n  t.x = 1",
                                       "[Handler] Attacker.onKeyboardKeyDown (line 3): attempt to index local 't' (a nil value)"},
                      HandlerErrorCase{"Caught", "  pcall ( function ( ) error ( \"kept\" ) end )\n  log.message ( \"Attacker went on\" )", "Attacker went on"},
                      HandlerErrorCase{"SpinCaughtByPcall",
                                       "  local function spin ( ) while true do end end\n"
                                       "  for i = 1, 1000 do pcall ( spin ) end\n  log.message ( \"Attacker went on\" )",
                                       "[Handler] Attacker.onKeyboardKeyDown (line 2): instruction budget exceeded"},
                      HandlerErrorCase{"SpinCaughtByXpcall",
                                       "  local function spin ( ) while true do end end\n"
                                       "  for i = 1, 1000 do xpcall ( spin, function ( e ) return \"hidden\" end ) end\n"
                                       "  log.message ( \"Attacker went on\" )",
                                       "[Handler] Attacker.onKeyboardKeyDown (line 1): instruction budget exceeded"},
                      HandlerErrorCase{"SpinningXpcallHandler",
                                       "  for i = 1, 1000 do xpcall ( error, function ( e ) while true do end end ) end\n"
                                       "  log.message ( \"Attacker went on\" )",
                                       "[Handler] Attacker.onKeyboardKeyDown (line 1): instruction budget exceeded"},
                      HandlerErrorCase{"SpinInACoroutine",
                                       "  local function spin ( ) while true do end end\n"
                                       "  for i = 1, 1000 do coroutine.resume ( coroutine.create ( spin ) ) end\n"
                                       "  log.message ( \"Attacker went on\" )",
                                       "[Handler] Attacker.onKeyboardKeyDown (line 1): instruction budget exceeded"}),
    [](const ::testing::TestParamInfo<HandlerErrorCase>& info) { return std::string(info.param.pName); });

// xml.receive answers false for a path it refuses, and true for the game's own file; a name of
// 100,000 characters shows in the log cut, with its length.
TEST_F(ScriptSafetyGameTest, ARefusedReceiveAnswersFalseAndLongNamesAreCutInTheLog)
{
    ASSERT_NO_FATAL_FAILURE(Launch("local hXML = xml.newInstance ( )\n"
                                   "log.message ( \"Attacker outside \", xml.receive ( hXML, \"file://../outside/x.xml\" ) )\n"
                                   "log.message ( \"Attacker own \", xml.receive ( hXML, \"file://Own.xml\" ) )\n"
                                   "local sLong = \"../\" .. string.rep ( \"a\", 100000 ) .. \".ogg\"\n"
                                   "log.message ( \"Attacker long \", xml.receive ( hXML, \"file://\" .. sLong ) )\n"
                                   "log.message ( \"Attacker long movie \", application.playOverlayExternalMovie ( sLong ) )\n"));
    WriteFile(sGameFolder + "/Own.xml", "<a/>");
    const std::vector<std::string> lines = Attack({"Attacker ", "Cache : ", "application.playOverlayExternalMovie : "});
    EXPECT_TRUE(Has(lines, "Attacker outside false"));
    EXPECT_TRUE(Has(lines, "Cache : 'file://../outside/x.xml' refused : scripts reach only the game's own folder"));
    EXPECT_TRUE(Has(lines, "Attacker own true"));
    EXPECT_TRUE(Has(lines, "Attacker long false"));
    EXPECT_TRUE(Has(lines, "Attacker long movie false"));
    constexpr uint32 kShown = EngineCore::LogName::kMaxShown;
    EXPECT_TRUE(Has(lines, "Cache : 'file://../" + std::string(kShown - 10, 'a') + "... (100014 characters)' refused"));
    EXPECT_TRUE(Has(lines, "application.playOverlayExternalMovie : '../" + std::string(kShown - 3, 'a') +
                               "... (100007 characters)' refused : scripts reach only the game's own folder"));
    for (const std::string& line : lines)
        EXPECT_LT(line.size(), 512u) << line.substr(0, 80);
}
}
}
