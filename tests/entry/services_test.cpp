// VERBINDO's services file: one service a line, its options as on the command line, comments,
// and the lines that are no service told with their place.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "pc/entry/services.h"

namespace {

class ServicesFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/kz_services_XXXXXX";
        dir_ = mkdtemp(dir);
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir_ + "'";
        (void)system(cmd.c_str());
    }
    std::string write(const std::string &name, const std::string &text)
    {
        const std::string path = dir_ + "/" + name;
        (void)system(("mkdir -p \"$(dirname '" + path + "')\"").c_str());
        std::ofstream(path) << text;
        return path;
    }
    std::string dir_;
};

TEST_F(ServicesFile, EachLineAServiceWithItsOptionsCommentsLeftOut)
{
    const std::string path = write("diensten",
        "# De diensten van deze gebruiker\n"
        "\n"
        "kz      127.0.0.1:6502\n"
        "quiz    [::1]:23 --telnet /B9600 /S1 afmelden=*90#   # de # in een woord is de zendtoets\n"
        "  oud   oud.example:23 /B2400\n"
        "fout    h:1 /B1234\n"
        "alleen\n"
        "kz      127.0.0.1:9999\n");
    std::vector<std::string> problems;
    const std::vector<Service> s = read_services(path, problems);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].name, "kz");
    EXPECT_EQ(s[0].address, "127.0.0.1:6502");
    EXPECT_FALSE(s[0].telnet);
    EXPECT_EQ(s[0].line, 3);
    EXPECT_EQ(s[1].name, "quiz");
    EXPECT_EQ(s[1].address, "[::1]:23");
    EXPECT_TRUE(s[1].telnet);
    EXPECT_EQ(s[1].speed, "/B9600");
    EXPECT_EQ(s[1].screen, "/S1");
    EXPECT_EQ(s[1].log_off, "*90#");
    EXPECT_EQ(s[2].name, "oud");
    EXPECT_EQ(s[2].speed, "/B2400");
    EXPECT_EQ(s[3].address, "127.0.0.1:9999");
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], path + ", regel 6: onbekende optie /B1234");
    EXPECT_EQ(problems[1], path + ", regel 7: geen adres na alleen");
}

// The user's file first ($XDG_CONFIG_HOME, else ~/.config), the system's after it; a name
// found in the user's file is that one.
TEST_F(ServicesFile, TheUsersFileComesFirstAndTheFirstLineOfANameCounts)
{
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    EXPECT_EQ(service_files().front(), dir_ + "/config/kz-videotex/diensten");
    EXPECT_EQ(service_files().back().substr(service_files().back().size() - 21), "/kz-videotex/diensten");
    write("config/kz-videotex/diensten", "kz 127.0.0.1:1\nkz 127.0.0.1:2\n");
    Service found;
    std::vector<std::string> problems;
    ASSERT_TRUE(find_service("kz", found, problems));
    EXPECT_EQ(found.address, "127.0.0.1:1");
    EXPECT_FALSE(find_service("KZ2", found, problems));
    // A relative XDG_CONFIG_HOME is no place: ~/.config is.
    setenv("XDG_CONFIG_HOME", "relatief", 1);
    setenv("HOME", dir_.c_str(), 1);
    EXPECT_EQ(service_files().front(), dir_ + "/.config/kz-videotex/diensten");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(service_files().front(), dir_ + "/.config/kz-videotex/diensten");
}

}  // namespace
