/*
 * Runs a program as a child process with a merged environment, one output file and a time limit,
 * and builds the reference bytes and texts that end-to-end tests compare with. RunProgram is the
 * single spawning path: FeedRun::Run uses it with a fresh temporary data folder and registry
 * variables per FeedRun object, and StrictXmlReading uses it to run python3 on a temporary copy of
 * the bytes. ExportDocument builds the bytes an export should have, ExportText turns export bytes
 * into comparable UTF-8 text, and RssFeed builds an input feed. A FeedRun's export and log are
 * read back only after Run has returned.
 */
#include "tests/app/EndToEndSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

// Declared so ChildEnvironment can walk this process's environment block up to its terminating
// null entry.
extern char** environ;

namespace e2e {
namespace {

// This process's environment with the given variables set to new values.
std::vector<std::string> ChildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& env) {
    // An inherited entry is dropped when it begins with any given name followed by '=', so "PATH"
    // replaces "PATH=..." but leaves "PATHEXT=..." alone; the given pairs are then appended after
    // the kept entries, in their own order.
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const auto& [name, value] : env) {
            replaced = replaced || text.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!replaced) {
            entries.push_back(text);
        }
    }
    for (const auto& [name, value] : env) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// Pointers into each string's buffer, ending in the null entry posix_spawn needs; they stay valid
// only while texts is alive and unchanged, which is why RunProgram keeps args and environment as
// locals until the spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Puts a CR before every LF without looking at CRs already present, so u"a\nb" becomes u"a\r\nb"
// and u"\r\n" becomes u"\r\r\n".
std::u16string WithCrLf(const std::u16string& text) {
    std::u16string out;
    for (char16_t unit : text) {
        if (unit == u'\n') {
            out += u'\r';
        }
        out += unit;
    }
    return out;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env,
                         double limitSeconds, const std::string& outputFile,
                         const std::string& workingFolder) {
    ProgramResult result;
    // argv is copied because posix_spawn takes char* and a const string only yields const char*.
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = ChildEnvironment(env);
    std::vector<char*> argPointers = Pointers(args);
    std::vector<char*> envPointers = Pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin reads /dev/null so the child cannot wait for input; stdout is opened, truncated, on
    // outputFile, and only then is stderr made a copy of it, so both streams land in the one file
    // in write order and these two actions must stay in this order.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (!workingFolder.empty()) {
        // The chdir is a file action, so it runs in the child only and this process's working
        // folder is untouched.
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    }
    pid_t pid = -1;
    // The clock starts before the spawn, so both seconds and the deadline include the spawn time.
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argPointers.data(),
                                    envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno, hence strerror(spawned);
    // exitValue stays -1 and output holds the reason.
    if (spawned != 0) {
        result.output = "cannot run " + args[0] + ": " + std::strerror(spawned);
        return result;
    }

    const auto deadline = start + std::chrono::duration<double>(limitSeconds);
    int status = 0;
    rusage usage{};
    // Polls every 5 ms, since wait4 with WNOHANG returns 0 while the child runs. With limitSeconds
    // 40 the deadline is start + 40 s; once past it the child gets SIGKILL and the blocking wait4
    // reaps it, which also fills usage.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            result.killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // ru_maxrss is the reaped child's peak resident set, which Linux reports in kilobytes.
    result.peakKb = usage.ru_maxrss;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // exitValue stays -1 for a killed child and for one ended by a signal, where WIFEXITED is
    // false.
    if (!result.killed && WIFEXITED(status)) {
        result.exitValue = WEXITSTATUS(status);
    }
    result.output = testsupport::ReadFileBytes(outputFile);
    return result;
}

std::string ProgramPath() {
    return QV_KFEEDDOC_PROGRAM;
}

// The registry folder is made every time; without withVqts only the bare data folder exists, so
// the program finds no vQTS below it.
FeedRun::FeedRun(bool withVqts) {
    testsupport::MakeFolders(dir_ / "registry");
    if (withVqts) {
        testsupport::MakeFolders(DataFolder() + "/vQTS");
    } else {
        testsupport::MakeFolders(DataFolder());
    }
}

ProgramResult FeedRun::Run(const std::vector<std::string>& arguments, double limitSeconds,
                           const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> argv = {ProgramPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::pair<std::string, std::string>> variables = {
        {"PROGRAMDATA", dir_.Path()},
        {"QV_REGISTRY_ROOT", dir_ / "registry"},
        {"QV_ANSI_CODEPAGE", "1252"}};
    variables.insert(variables.end(), env.begin(), env.end());
    // Every run writes dir_/output.txt, so a second Run on the same object truncates the first
    // run's output.
    return RunProgram(argv, variables, limitSeconds, dir_ / "output.txt", workingFolder_);
}

std::string FeedRun::ExportFolderListing() const {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code form makes a missing export folder give an empty listing instead of throwing.
    // Names are sorted because directory_iterator order is unspecified, so files b.xml and a.xml
    // give "a.xml b.xml".
    for (const auto& entry : std::filesystem::directory_iterator(ExportFolder(), error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names) {
        listing += (listing.empty() ? "" : " ") + name;
    }
    return listing;
}

std::optional<std::string> FeedRun::ExportBytes() const {
    // nullopt only when the file is absent; an existing empty file gives an empty string.
    if (!testsupport::FileExists(ExportPath())) {
        return std::nullopt;
    }
    return testsupport::ReadFileBytes(ExportPath());
}

testsupport::AppLogEntry FeedRun::LastLogLine() const {
    const auto log = Log();
    return log.empty() ? testsupport::AppLogEntry{} : log.back();
}

std::string ExportDocument(const std::u16string& title, const std::u16string& link,
                           const std::u16string& description,
                           const std::vector<ExportItem>& items) {
    // field(u"title", u"x") gives <title><![CDATA[x]]></title>, with the text inserted exactly as
    // passed.
    auto field = [](const std::u16string& tag, const std::u16string& text) {
        return u"<" + tag + u"><![CDATA[" + text + u"]]></" + tag + u">";
    };
    std::u16string text = u"<rootrss>" + field(u"maintitle", title) + field(u"mainlink", link) +
                          field(u"maindescription", description);
    for (const ExportItem& item : items) {
        // Fields follow in a fixed order, status is always UnRead, and an empty guid still yields
        // an empty CDATA element.
        text += u"<item>" + field(u"title", item.title) + field(u"link", item.link) +
                field(u"pubdate", item.pubdate) + field(u"description", item.description) +
                field(u"author", item.author) + field(u"guid", item.guid) +
                field(u"status", u"UnRead") + u"</item>";
    }
    text += u"</rootrss>";
    // Line feeds get their CR before encoding, then the two bytes FF FE are placed ahead of the
    // UTF-16LE text.
    return "\xFF\xFE" + testsupport::Utf16LeBytes(WithCrLf(text));
}

std::string ExportText(const std::string& bytes) {
    std::string text;
    size_t at = 0;
    // The mark is recognised only at the very start and shows as the literal text "[FF FE]" rather
    // than as a character.
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
        text = "[FF FE]";
        at = 2;
    }
    // Each byte pair is a little-endian unit: bytes E9 00 give 0x00E9, written as 0xC0|(0xE9>>6) =
    // 0xC3 and 0x80|(0xE9&0x3F) = 0xA9, while units from 0x800 up take three bytes.
    for (; at + 1 < bytes.size(); at += 2) {
        const unsigned unit = static_cast<unsigned char>(bytes[at]) |
                              (static_cast<unsigned char>(bytes[at + 1]) << 8);
        if (unit < 0x80) {
            text += static_cast<char>(unit);
        } else if (unit < 0x800) {
            text += static_cast<char>(0xC0 | (unit >> 6));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (unit >> 12));
            text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    // A leftover single byte, such as 0x41, shows as "[odd 41]" in upper-case hex.
    if (at < bytes.size()) {
        static const char kHex[] = "0123456789ABCDEF";
        const auto last = static_cast<unsigned char>(bytes[at]);
        text += std::string("[odd ") + kHex[last >> 4] + kHex[last & 0xF] + "]";
    }
    return text;
}

std::string ExportText(const std::optional<std::string>& bytes) {
    return bytes ? ExportText(*bytes) : "(no document)";
}

std::string StrictXmlReading(const std::string& bytes) {
    static const char* const kReader = R"(
import sys, xml.parsers.expat
texts, path = [], []
def start(name, attributes):
    path.append([name, ''])
def characters(data):
    if path:
        path[-1][1] += data
def end(name):
    tag, text = path.pop()
    if text:
        texts.append(tag + '=' + text.encode('unicode_escape').decode('ascii'))
parser = xml.parsers.expat.ParserCreate()
parser.StartElementHandler, parser.EndElementHandler = start, end
parser.CharacterDataHandler = characters
try:
    parser.Parse(open(sys.argv[1], 'rb').read(), True)
except xml.parsers.expat.ExpatError as error:
    print('not well-formed:', error)
else:
    print('\n'.join(['well-formed'] + texts))
)";
    // The bytes go to a temporary file because the script reads the path given in sys.argv[1]; the
    // script itself is passed with -c.
    testsupport::TempFolder dir;
    const std::string document = dir / "document.xml";
    testsupport::WriteFileBytes(document, bytes);
    const ProgramResult reading =
        RunProgram({"/usr/bin/python3", "-c", kReader, document}, {}, 30, dir / "reading.txt");
    // The script prints its verdict and exits 0 even on a parse error, so a non-zero or -1 exit
    // value means python3 itself failed, did not start or was killed.
    if (reading.exitValue != 0) {
        return "the XML reader did not run: " + reading.output;
    }
    std::string text = reading.output;
    // print ends with a newline; stripping trailing ones lets the result compare with text that
    // has none.
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

std::string RssFeed(const std::string& title, const std::vector<FeedItem>& items) {
    // The title and item texts go in as given, without escaping, so a caller's markup or entities
    // reach the feed as written; the channel link and description are fixed.
    std::string feed =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n<channel>\n";
    feed += "  <title>" + title + "</title>\n  <link>http://feeds.example/</link>\n";
    feed += "  <description>Test feed</description>\n";
    for (const FeedItem& item : items) {
        feed +=
            "  <item>\n    <title>" + item.title + "</title>\n    <link>" + item.link + "</link>\n";
        feed += "    <pubDate>" + item.pubDate + "</pubDate>\n";
        feed += "    <description>" + item.description + "</description>\n";
        feed += "    <author>" + item.author + "</author>\n  </item>\n";
    }
    feed += "</channel>\n</rss>\n";
    return feed;
}

}  // namespace e2e
