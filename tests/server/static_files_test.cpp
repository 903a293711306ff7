// The web build's files through the server: types, gzip, caching, and no way out of the folder.

#include "server_fixture.hpp"

namespace rk::test {
namespace {

class StaticFilesTest : public ServerTest {
protected:
    void SetUp() override {
        write("index.html", "<!doctype html>page");
        write("app.js", "console.log(1)");
        write("app.css", "body{}");
        write("sw.js", "self");
        write("manifest.webmanifest", "{}");
        write("rinkora.0123456789abcdef.wasm.gz", "\x1f\x8b packed wasm");
        write("style.css", "plain");
        write("style.css.gz", "\x1f\x8b packed css");
        write("only.js.gz", "\x1f\x8b packed js");
        write("sub/index.html", "sub page");
        write("icon-192.png", "\x89PNG");
        std::string big(300 * 1024 + 17, '\0');
        for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
        big_ = big;
        write("menu-4x.fedcba9876543210.pkg.gz", big);
        std::ofstream(base_ + "/secret.txt") << "secret";
        std::filesystem::create_symlink(base_ + "/secret.txt", web_ + "/out.txt");
        std::filesystem::create_symlink(web_ + "/app.js", web_ + "/link.js");
        std::filesystem::create_directories(web_ + "/.git");
        std::ofstream(web_ + "/.git/config") << "hidden";
        start(config());
    }
    std::string big_;
};

TEST_F(StaticFilesTest, TypesAndCacheRules) {
    struct Case {
        std::string path, type, cache;
    };
    const Case cases[] = {
        {"/", "text/html; charset=utf-8", "no-store"},
        {"/index.html", "text/html; charset=utf-8", "no-store"},
        {"/app.js", "text/javascript; charset=utf-8", "no-cache"},
        {"/app.css", "text/css; charset=utf-8", "no-cache"},
        {"/sw.js", "text/javascript; charset=utf-8", "no-cache"},
        {"/manifest.webmanifest", "application/manifest+json", "no-cache"},
        {"/icon-192.png", "image/png", "no-cache"},
        {"/rinkora.0123456789abcdef.wasm.gz", "application/octet-stream", "public, max-age=31536000, immutable"},
        {"/sub/", "text/html; charset=utf-8", "no-store"},
        {"/link.js", "text/javascript; charset=utf-8", "no-cache"},  // a link that stays inside
    };
    for (const Case& c : cases) {
        HttpResponse r = http(port_, c.path);
        EXPECT_EQ(r.status, 200) << c.path;
        EXPECT_EQ(r.headers["content-type"], c.type) << c.path;
        EXPECT_EQ(r.headers["cache-control"], c.cache) << c.path;
        EXPECT_EQ(r.headers["x-content-type-options"], "nosniff") << c.path;
    }
    EXPECT_EQ(http(port_, "/").body, "<!doctype html>page");
    EXPECT_EQ(http(port_, "/sub/").body, "sub page");
    HttpResponse head = http(port_, "/app.js", {}, "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers["content-length"], "14");
    EXPECT_EQ(http(port_, "/app.js", {}, "POST").status, 405);
}

TEST_F(StaticFilesTest, GzippedFilesGoOutAsTheyAre) {
    // The page's packages: the gzipped bytes, not said to be gzip (the page unpacks them).
    HttpResponse pkg = http(port_, "/menu-4x.fedcba9876543210.pkg.gz", {"Accept-Encoding: gzip"});
    EXPECT_EQ(pkg.status, 200);
    EXPECT_EQ(pkg.body, big_);
    EXPECT_EQ(pkg.headers.count("content-encoding"), 0u);
    // NAME asked for with NAME.gz beside it: the gzipped bytes with Content-Encoding, to a
    // browser that takes gzip; the plain file to one that does not.
    HttpResponse css = http(port_, "/style.css", {"Accept-Encoding: br, gzip;q=0.8"});
    EXPECT_EQ(css.body, "\x1f\x8b packed css");
    EXPECT_EQ(css.headers["content-encoding"], "gzip");
    EXPECT_EQ(css.headers["content-type"], "text/css; charset=utf-8");
    EXPECT_EQ(css.headers["vary"], "Accept-Encoding");
    HttpResponse plain = http(port_, "/style.css", {"Accept-Encoding: gzip;q=0"});
    EXPECT_EQ(plain.body, "plain");
    EXPECT_EQ(plain.headers.count("content-encoding"), 0u);
    EXPECT_EQ(http(port_, "/only.js", {"Accept-Encoding: gzip"}).headers["content-encoding"], "gzip");
    EXPECT_EQ(http(port_, "/only.js").status, 404);
}

TEST_F(StaticFilesTest, NoPathLeavesTheFolder) {
    const char* paths[] = {
        "/../secret.txt",
        "/sub/../../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E%2Fsecret.txt",
        "/..%2fsecret.txt",
        "/sub/..%2F..%2Fsecret.txt",
        "/%252e%252e/secret.txt",
        "/out.txt",
        "/.git/config",
        "/./.git/config",
        "/sub/%00/../../secret.txt",
        "/..\\secret.txt",
        "/missing.js",
        "//etc/passwd",
        "/app.js%00.png",
    };
    for (const char* path : paths) {
        HttpResponse r = http(port_, path);
        // Refused with an error, or (a NUL in the path) the connection simply closed.
        EXPECT_TRUE(r.status == 404 || r.status == 403 || r.status == 400 || r.status == 0) << path << ": " << r.status;
        EXPECT_EQ(r.body.find("secret"), std::string::npos) << path;
        EXPECT_EQ(r.body.find("hidden"), std::string::npos) << path;
    }
    // Still serving after all that.
    EXPECT_EQ(http(port_, "/app.js").status, 200);
}

// TLS on the same port, from a certificate and key made here (curl and openssl do the talking).
TEST_F(ServerTest, ServesOverTlsWhenGivenACertificate) {
    write("app.js", "over tls");
    const std::string cert = base_ + "/cert.pem", key = base_ + "/key.pem";
    const std::string make =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
        "-subj /CN=127.0.0.1 -keyout " +
        key + " -out " + cert + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    auto c = config();
    c.tlsCert = cert;
    c.tlsKey = key;
    start(c);
    const std::string get = "curl -sk --max-time 10 https://127.0.0.1:" + std::to_string(port_) + "/app.js";
    FILE* p = ::popen(get.c_str(), "r");
    ASSERT_TRUE(p);
    char buf[256] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    EXPECT_EQ(std::string(buf, n), "over tls");
    EXPECT_EQ(http(port_, "/app.js").status, 0);  // no plain HTTP on a TLS port
}

}  // namespace
}  // namespace rk::test
