// No load opens a network connection: a schema, DTD, entity or include
// named by a URL is treated as a local file of that name that does not
// exist (DTDs and entities with external entities allowed; otherwise they
// are not read at all). A listener on 127.0.0.1 counts every connection a load makes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "Capture.h"
#include "CaseName.h"
#include "Files.h"
#include "Library.h"
#include "targetdb/TargetDBSettings.h"

namespace {

namespace fs = std::filesystem;
using testsupport::operator<<;

// Accepts and at once closes every connection to a port of 127.0.0.1, so
// that a load that does connect fails at once instead of waiting.
class Listener {
public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || pipe(stop_) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~Listener() {
        if (thread_.joinable()) {
            char c = 0;
            (void)!write(stop_[1], &c, 1);
            thread_.join();
        }
        for (int fd : {fd_, stop_[0], stop_[1]})
            if (fd >= 0)
                close(fd);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int port() const { return port_; }
    // Connections so far, those still waiting to be accepted included.
    int Connections() {
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
        for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0;) {
            close(c);
            ++connections_;
        }
        return connections_;
    }

private:
    void Serve() {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        while (poll(fds, 2, -1) >= 0 && (fds[1].revents & POLLIN) == 0) {
            if ((fds[0].revents & POLLIN) == 0)
                continue;
            int c = accept(fd_, nullptr, nullptr);
            if (c >= 0) {
                close(c);
                ++connections_;
            }
        }
    }

    int fd_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::thread thread_;
};

struct Reference {
    std::string name;
    std::string tail;     // the file part of the name
    std::string document; // NAME stands for the name
    bool setting = false; // named by the schema location setting, not the document
};

const Reference kReferences[] = {
    {"schema_hint", "/board.xsd",
     "<board xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
     "       xsi:noNamespaceSchemaLocation=\"NAME\" id=\"b\"/>\n"},
    {"schema_location_pair", "/x.xsd",
     "<board xmlns=\"urn:x\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
     "       xsi:schemaLocation=\"urn:x NAME\" id=\"b\"/>\n"},
    {"external_dtd", "/board.dtd", "<!DOCTYPE board SYSTEM \"NAME\">\n<board id=\"b\"/>\n"},
    {"external_entity", "/ext.xml",
     "<!DOCTYPE board [<!ENTITY ext SYSTEM \"NAME\">]>\n<board id=\"b\">&ext;</board>\n"},
    {"schema_location_setting", "/set.xsd", "<board id=\"b\"/>\n", true},
    {"include_href", "/part.xml", "<board id=\"b\">\n  <include href=\"NAME\"/>\n</board>\n"},
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

class Offline : public ::testing::TestWithParam<Reference> {};

// The load of a document naming a URL gives the status and the reports of
// the same document naming a missing local file, and connects nowhere.
TEST_P(Offline, AUrlIsAMissingLocalFile) {
    const Reference& ref = GetParam();
    Listener listener;
    ASSERT_NE(0, listener.port()) << "no listener on 127.0.0.1";
    testsupport::TempDir temp;
    const std::string dir = temp.path();
    auto& lib = testsupport::Library::Get();
    TargetDB* db = lib.CreateParserCPP();

    struct Load {
        std::int32_t status;
        std::string printed;
    };
    // The local name is as long as the URL, so reported columns agree too.
    auto load = [&](const std::string& name, const std::string& file) {
        testsupport::WriteFile(dir + "/" + file,
                               "<?xml version=\"1.0\"?>\n" + Replace(ref.document, "NAME", name));
        db->Reset();
        // External DTDs and entities are read, so that their URLs reach
        // the resolver's local-only rule.
        static_cast<TargetDBSettings*>(db)->SetAllowExternalEntities(true);
        if (ref.setting)
            db->SetSchemaLocation(name.c_str());
        testsupport::StdoutCapture capture;
        std::int32_t status = db->ParseFile((dir + "/" + file).c_str(), true);
        return Load{status, capture.Finish()};
    };
    for (const char* scheme : {"http", "https", "ftp"}) {
        const std::string url =
            std::string(scheme) + "://127.0.0.1:" + std::to_string(listener.port()) + ref.tail;
        const std::string local = std::string(url.size() - ref.tail.size(), 'm') + ref.tail;
        Load remote = load(url, "remote.xml");
        EXPECT_EQ(0, listener.Connections()) << url << ":\n" << remote.printed;
        Load missing = load(local, "local.xml");
        EXPECT_EQ(missing.status, remote.status) << url;
        EXPECT_EQ(Replace(Replace(missing.printed, dir + "/" + local, "NAME"), local, "NAME"),
                  Replace(Replace(remote.printed, "remote.xml", "local.xml"), url, "NAME"))
            << url;
    }
    db->Reset();
    lib.DestroyParserCPP();
}

INSTANTIATE_TEST_SUITE_P(References, Offline, ::testing::ValuesIn(kReferences),
                         [](const ::testing::TestParamInfo<Reference>& info) {
                             return info.param.name;
                         });

// A local file named by a file URL is read, where external entities are
// allowed: the resolver refuses only what is not on this machine.
TEST(Offline, AFileUrlIsRead) {
    testsupport::TempDir temp;
    const std::string dir = temp.path();
    testsupport::WriteFile(dir + "/ext.xml", "<part id=\"p\"/>");
    testsupport::WriteFile(
        dir + "/board.xml",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE board [<!ENTITY ext SYSTEM \"file://" + dir +
            "/ext.xml\">]>\n<board id=\"b\">&ext;</board>\n");
    auto& lib = testsupport::Library::Get();
    TargetDB* db = lib.CreateParserCPP();
    db->Reset();
    static_cast<TargetDBSettings*>(db)->SetAllowExternalEntities(true);
    std::int32_t status;
    {
        testsupport::StdoutCapture quiet; // no grammar declares the elements
        status = db->ParseFile((dir + "/board.xml").c_str(), true);
    }
    EXPECT_NE(db->GetNullNode(), db->FindNodeByPath("board:b/part:p")) << status;
    db->Reset();
    lib.DestroyParserCPP();
}

} // namespace
