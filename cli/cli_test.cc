// cli_test.cc - the banner, the usage text and what the command line hands on.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/capture.h"

namespace {

// The banner's words are held by the example reports (examples/*.report), which the built program
// must print byte for byte; here it must start everything that is printed.
const std::string BANNER_TEXT = BANNER;

// The one place the usage text's words are written out for the tests; tests of other things take
// it from the program (tests/expected_texts.h).
std::string usage_for(const std::string& name) {
    return "This program is used to display information about Pellmor slaves used\n"
           "in hundreds of HD installers. With this utility, you can quickly view\n"
           "ALL the slave information including Quandel version required, memory,\n"
           "slave version, copyright information... This is very handy to check you\n"
           "have the latest slave, finding the quit key, and for installer writers.\n"
           "\n"
           "Usage: " +
           name +
           " <slave>\n"
           "\n"
           "Examples: " +
           name +
           " Glimmerfrost.slave\n"
           "          " +
           name +
           " ram:QuillhavenHD/Quillhaven.slave\n"
           "\n"
           "Thanks to everyone who writes, tests and fixes hard-disk installers,\n"
           "and to all who sent slaves and reports. News and updates are at\n"
           "https://pellmor.example.org/\n"
           "\n";
}

struct RunCase {
    const char* name;
    std::vector<const char*> argv;  // without the closing null
    int status;
    std::string printed;
    std::string said;  // on standard error
};

TEST(CommandLine, PrintsBannerAndUsageOrHandsOnTheFirstPath) {
    const RunCase cases[] = {
        {"no argument: the usage text with the name",
         {"./pellmor"},
         0,
         BANNER_TEXT + usage_for("./pellmor"),
         ""},
        {"a leading hyphen is a path",
         {"pellmor", "-h"},
         2,
         BANNER_TEXT + "Couldn't open file -h\n\n",
         ""},
        {"only the first path counts, and the others are named as left out",
         {"./bin/pellmor", "no/first", "no/second", "no/third"},
         2,
         BANNER_TEXT + "Couldn't open file no/first\n\n",
         "./bin/pellmor: only the first file is inspected; pellmor-scan inspects them all\n"},
    };
    for (const RunCase& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.argv)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        program_name = "pellmor";
        int status = -1;
        std::string printed;
        const std::string said = capture_output([&](std::FILE* err) {
            printed = capture_output([&](std::FILE* out) {
                status = run_pellmor(static_cast<int>(c.argv.size()), argv.data(), out, err);
            });
        });
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(printed, c.printed) << c.name;
        EXPECT_EQ(said, c.said) << c.name;
    }
}

// The banner that starts every report names the project's version, which the build hands it; the
// home page stands in the usage text and in the project, which nothing else ties, so a change to
// one side alone fails here.
TEST(CommandLine, BannerAndUsageNameTheProjectsVersionAndHomePage) {
    EXPECT_EQ(std::string(BANNER).rfind("Pellmor v" PELLMOR_PROJECT_VERSION " (", 0), 0u)
        << "the banner " << BANNER << "does not name the project's version "
        << PELLMOR_PROJECT_VERSION;
    program_name = "pellmor";
    const std::string usage = capture_output(show_usage);
    EXPECT_NE(usage.find("\n" PELLMOR_PROJECT_HOMEPAGE_URL "\n"), std::string::npos)
        << "the usage text does not end its credits with the project's home page "
        << PELLMOR_PROJECT_HOMEPAGE_URL;
}

}  // namespace
