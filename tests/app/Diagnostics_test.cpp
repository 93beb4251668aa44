// The diagnostics report, a real zip read back by Python's zipfile, and the payload line.

#include "tests/support/TestSupport.hpp"

#include "app/about/PayloadLine.hpp"
#include "app/diagnostics/CappedFileRead.hpp"
#include "app/diagnostics/DiagnosticsReport.hpp"
#include "app/diagnostics/PlatformFacts.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <tuple>
#include <utility>

using namespace quillbay;
using namespace quillbay::testing;

namespace {

// name -> {"method": 0|8, "text": ...} for every entry, after Python checked every CRC.
nlohmann::json readZip(const std::string& path)
{
    const char* script = "import json, sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; "
                         "print(json.dumps({i.filename: {'method': i.compress_type, "
                         "'text': z.read(i).decode('utf-8', 'replace')} for i in z.infolist()}))";
    g_autofree gchar* out = nullptr;
    const char* argv[] = {"python3", "-c", script, path.c_str(), nullptr};
    g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, nullptr,
                 nullptr);
    return nlohmann::json::parse(out ? out : "", nullptr, false);
}

} // namespace

TEST(Diagnostics, OneZipWithTheLogsPayloadAndSummaryAndTheHomeMaskedEachFileCapped)
{
    const TempDir root{"quillbay-diagnostics"};
    const std::string home = root / "home/ann";
    std::string log;
    for (int i = 0; i < 2000; ++i)
        log += "line " + std::to_string(i) + " reading " + home + "/studio/take.wav\n";
    log += "neighbour " + root / "home/anna/take.wav\n";
    log += "hub https://ann:s3cret@hub.example/?token=s3cret\n";
    writeFile(root / "S/logs/server.log", log);
    writeFile(root / "secret", "not for the report");
    symlink((root / "secret").c_str(), (root / "S/logs/server.previous.log").c_str());
    writeFile(root / "R/PAYLOAD.json", R"({"hub_commit":"abc","built_in":")" + home + R"("})");

    const DiagnosticsReport report{.stateDir = root / "S", .resourceDir = root / "R", .version = "1.0",
                                   .graphics = "software GL only", .platform = platformFacts("/usr/bin/python3", 2),
                                   .serverState = "failed: The studio server stopped (status 1).", .port = 8766,
                                   .lastLoadError = "Could not connect to " + home + "/x", .homes = {home + "/"},
                                   .hub = "https://ann:s3cret@hub.example/?token=s3cret", .debugLog = {}};

    // Saved over a symbolic link: the link is replaced, what it pointed at stays.
    const std::string zipPath = root / "report.zip";
    writeFile(root / "victim", "keep me");
    symlink((root / "victim").c_str(), zipPath.c_str());
    ASSERT_EQ(report.save(zipPath), std::nullopt);
    EXPECT_EQ(readFile(root / "victim"), "keep me");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(zipPath)));

    const nlohmann::json zip = readZip(zipPath);
    ASSERT_TRUE(zip.is_object()) << zip.dump();
    EXPECT_EQ(zip.size(), 3u) << zip.dump();  // no previous log: it was a link
    const std::string serverLog = zip["server.log"]["text"];
    EXPECT_EQ(zip["server.log"]["method"], 8);  // deflated
    EXPECT_EQ(serverLog.find(home + "/"), std::string::npos);
    EXPECT_NE(serverLog.find("line 1999 reading ~/studio/take.wav"), std::string::npos);
    EXPECT_NE(serverLog.find(root / "home/anna/take.wav"), std::string::npos);  // another user's folder
    EXPECT_NE(serverLog.find("\nhub https://***@hub.example/?token=***\n"), std::string::npos);
    EXPECT_EQ(zip["PAYLOAD.json"]["text"], R"({"hub_commit":"abc","built_in":"~"})");

    const std::string summary = zip["summary.txt"]["text"];
    for (const char* line : {"Quillbay 1.0\n", "Graphics: software GL only\n", "Server port: 8766\n",
                             "Server state: failed: The studio server stopped (status 1).\n",
                             "Last load error: Could not connect to ~/x\n", "server.previous.log: not read, it is a symbolic link",
                             "\nHub: https://***@hub.example/?token=***\n",
                             "\nPython: Python 3.", "\nGTK: 4.", "\nWebKitGTK: 2.", "\nlibsoup: 3.", "\nScale: 2\n", "\nOS: "})
        EXPECT_NE(summary.find(line), std::string::npos) << line << " not in:\n" << summary;
    EXPECT_EQ(summary.find(home), std::string::npos);

    // Only the newest part of a file is read; a missing one is named.
    writeFile(root / "log", "0123456789abcdef");
    const auto tail = std::get<CappedFile>(readCappedFile(root / "log", 6));
    EXPECT_EQ(tail.bytes, "abcdef");
    EXPECT_TRUE(tail.truncated);
    EXPECT_FALSE(std::get<CappedFile>(readCappedFile(root / "log", 100)).truncated);
    EXPECT_TRUE(std::holds_alternative<std::string>(readCappedFile(root / "missing", 100)));
}

TEST(Diagnostics, HomesMaskedOnlyAtPathBoundariesAndHubAddressesAsOnTheDesk)
{
    const std::tuple<std::string, std::vector<std::string>, std::string> cases[] = {  // text, homes, masked
        {"/home/ann/x and /home/ann", {"/home/ann"}, "~/x and ~"},
        {"/home/anna/x /home/ann.b", {"/home/ann"}, "/home/anna/x /home/ann.b"},
        {"/home/ann/x", {"/home/ann/"}, "~/x"},
        {"/srv/ann/home/x", {"/srv/ann", "/srv/ann/home"}, "~/x"},  // the longer home first
        {"/etc/passwd", {"/", ""}, "/etc/passwd"},
        {"'/home/ann':", {"/home/ann"}, "'~':"},
    };
    for (const auto& [text, homes, masked] : cases)
        EXPECT_EQ(maskHomes(text, homes), masked) << text;

    const std::pair<std::string, std::string> hubs[] = {  // the studio server's desk is tested with the same rows
        {"https://ann:s3cret@hub.example/a", "https://***@hub.example/a"},
        {"ann:p/s3cret@hub.example", "***@hub.example"},
        {"https://hub.example/", "https://hub.example/"},
        {"https://hub.example/x?access_token=s3cret&v=&s3cret#s3cret", "https://hub.example/x?access_token=***&v=&***#***"},
        {"https://hub.example/?mail=ann@s3cret.example&token=s3cret", "https://***@***"},
    };
    for (const auto& [address, shown] : hubs)
        EXPECT_EQ(withoutSecrets(address), shown) << address;
}

TEST(PayloadLine, ReadsTheFileAfreshAndNeverFails)
{
    const TempDir dir{"quillbay-payload"};
    const std::pair<std::string, std::string> cases[] = {
        {R"({"hub_commit":"abcdef0123456789","dirty":true})", "Hub abcdef01 (dirty tree)"},
        {R"({"hub_commit":"abc1","dirty":false})", "Hub abc1"},
        {R"({"hub_commit":12345678901,"dirty":true})", "Hub ? (dirty tree)"},
        {R"({"hub_commit":null})", "Hub ?"},
        {R"({"hub_commit":"abc","dirty":"true"})", "Hub abc"},
        {"{}", "Hub ?"},
        // Eight user-perceived characters: e + combining accent, a flag, a ZWJ family.
        {"{\"hub_commit\":\"e\u0301\U0001F1E9\U0001F1EA\U0001F469\u200D\U0001F467abcdef\"}",
         "Hub e\u0301\U0001F1E9\U0001F1EA\U0001F469\u200D\U0001F467abcde"},
        {"[]", "Payload: unknown"},
        {"", "Payload: unknown"},
        {"{\"hub_commit\":", "Payload: unknown"},
    };
    for (const auto& [contents, line] : cases) {
        writeFile(dir / "PAYLOAD.json", contents);
        EXPECT_EQ(payloadLine(dir.path()), line) << contents;
    }
    std::filesystem::remove_all(dir.path());
    EXPECT_EQ(payloadLine(dir.path()), "Payload: unknown");
}
