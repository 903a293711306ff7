// rinkora-server's flags and settings file: each mistake named in one line, exit status 2,
// and no secret repeated on the way.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace rk::test {
namespace {

struct Outcome {
    int status = -1;
    std::string output;  // standard output and error
};

Outcome runServer(const std::string& args, const char* seconds = "5", const std::string& env = "") {
    Outcome r;
    // `timeout` bounds a server that would otherwise serve for ever.
    const std::string cmd = (env.empty() ? "" : "env " + env + " ") + "timeout -s TERM " + std::string(seconds) + " " +
                            std::string(RK_SERVER) + " " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0 && r.output.size() < 65536)
        r.output.append(buf.data(), n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

class ServerCommandLine : public ::testing::Test {
protected:
    ServerCommandLine() {
        char tmpl[] = "/tmp/rk-server-cli-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        std::filesystem::create_directories(dir_ + "/web");
    }
    ~ServerCommandLine() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string file(const std::string& name, const std::string& text) {
        const std::string p = dir_ + "/" + name;
        std::ofstream(p) << text;
        return p;
    }
    std::string web() const { return "--web " + dir_ + "/web"; }
    std::string dir_;
};

TEST_F(ServerCommandLine, MistakesAreNamedAndStopTheStart) {
    const std::pair<std::string, std::string> cases[] = {
        {"--port abc", "--port must be a port number from 0 to 65535, not \"abc\""},
        {"--port 70000", "--port must be a port number"},
        {"--web " + dir_ + "/none", "the web folder " + dir_ + "/none is not a folder"},
        {"--settings " + dir_ + "/missing.json", "cannot be read"},
        {"--settings " + file("bad.json", "{not json"), "not a JSON object"},
        {"--settings " + file("key.json", R"({"prot": 80})"), "no setting is called \"prot\""},
        {"--settings " + file("lim.json", R"({"limits": {"idleSeconds": -1}})"),
         "\"idleSeconds\" must be a number from"},
        {"--settings " + file("lim2.json", R"({"limits": {"speed": 1}})"), "\"limits\" has no setting \"speed\""},
        {"--grace-seconds soon", "--grace-seconds must be a number, not \"soon\""},
        {"--max-rooms 1.5", "--max-rooms must be a whole number"},
        {"--tls-cert " + file("c.pem", "x"), "TLS needs both a certificate (--tls-cert) and its key (--tls-key)"},
        {"--frobnicate 1", "unknown flag --frobnicate"},
        {"--port", "--port needs a value"},
        {"--bind 192.0.2.1 --port 0", "cannot serve on 192.0.2.1: not an address or interface of this machine"},
        {"--ice '[{\"url\": \"stun:x\"}]'", "--ice must be a list of"},
        {"--turn-url turn:127.0.0.1:3478", "TURN needs both its URLs (--turn-url) and coturn's secret"},
        {"--turn-url http://x", "--turn-url must be a turn: or turns: URL"},
        {"--turn-secret-file " + dir_ + "/none", "the TURN secret file " + dir_ + "/none cannot be read"},
        {"--turn-ttl-seconds 5", "--turn-ttl-seconds must be a number of seconds from 60"},
        {"--redis localhost", "--redis must be HOST:PORT"},
        {"--settings " + file("turn.json", R"({"turn": {"urls": ["stun:x"]}})"), "must be a turn: or turns: URL"},
    };
    for (const auto& [args, message] : cases) {
        const std::string all = (args.rfind("--web", 0) == 0 ? "" : web() + " ") + args;
        Outcome r = runServer(all);
        EXPECT_EQ(r.status, 2) << all << "\n" << r.output;
        EXPECT_EQ(r.output.rfind("rinkora-server: ", 0), 0u) << all << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << all << "\n" << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << all << "\n" << r.output;
    }
}

TEST_F(ServerCommandLine, SecretsAreNeverRepeated) {
    // TURN credentials in a bad ICE list, a TLS key that does not go with its certificate.
    Outcome ice = runServer(web() + " --ice '[{\"urls\": 5, \"credential\": \"turn-s3cret\"}]'");
    EXPECT_EQ(ice.status, 2);
    EXPECT_EQ(ice.output.find("turn-s3cret"), std::string::npos) << ice.output;
    const std::string key =
        file("key.pem", "-----BEGIN PRIVATE KEY-----\nKEY-S3CRET-CONTENT\n-----END PRIVATE KEY-----\n");
    const std::string cert = file("cert.pem", "not a certificate");
    // (libwebsockets 4.1 itself keeps 72 bytes of a vhost that failed: not ours to free)
    Outcome tls =
        runServer(web() + " --port 0 --tls-cert " + cert + " --tls-key " + key, "5", "ASAN_OPTIONS=detect_leaks=0");
    EXPECT_EQ(tls.status, 2) << tls.output;
    EXPECT_EQ(tls.output.find("KEY-S3CRET"), std::string::npos) << tls.output;
    // Served with a TURN server: its credential is not in what the server prints.
    const std::string settings = file(
        "s.json", R"({"ice": [{"urls": ["turn:turn.example.org"], "username": "u", "credential": "turn-s3cret"}]})");
    Outcome ok = runServer(web() + " --port 0 --settings " + settings, "1");
    EXPECT_EQ(ok.status, 124) << ok.output;  // served until told to stop
    EXPECT_NE(ok.output.find("rinkora-server: stopped"), std::string::npos) << ok.output;
    EXPECT_NE(ok.output.find("on http://127.0.0.1:"), std::string::npos) << ok.output;
    EXPECT_NE(ok.output.find("1 ICE server)"), std::string::npos) << ok.output;
    EXPECT_EQ(ok.output.find("turn-s3cret"), std::string::npos) << ok.output;
    // coturn's shared secret, from its file or the settings file, whatever else is wrong.
    const std::string secretFile = file("turn-secret", "SHARED-S3CRET\n");
    Outcome turn = runServer(web() + " --port 0 --turn-url turn:127.0.0.1:3478 --turn-secret-file " + secretFile, "1");
    EXPECT_EQ(turn.status, 124) << turn.output;
    EXPECT_NE(turn.output.find("TURN credentials"), std::string::npos) << turn.output;
    const std::string bad = file("t.json", R"({"turn": {"secret": "SHARED-S3CRET", "urls": ["x"]}})");
    Outcome badTurn = runServer(web() + " --settings " + bad);
    EXPECT_EQ(badTurn.status, 2);
    for (const Outcome* o : {&turn, &badTurn})
        EXPECT_EQ(o->output.find("SHARED-S3CRET"), std::string::npos) << o->output;
}

TEST_F(ServerCommandLine, HelpListsTheFlags) {
    Outcome r = runServer("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* flag : {"--bind", "--port", "--web", "--tls-cert", "--settings", "--ice", "--grace-seconds"})
        EXPECT_NE(r.output.find(flag), std::string::npos) << flag;
}

}  // namespace
}  // namespace rk::test
