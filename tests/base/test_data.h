// Paths of the test data folder, which ctest names in the environment variable ZOLTA_TEST_DATA.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

// The folder comes from the environment at run time, so that no object holds a path of the
// checkout and a clone anywhere reuses the compiler cache. Returns the folder followed by
// `relative` ("/nci-5k.smi"); the text lives as long as the process, so tables may keep it.
inline const char *testData(const char *relative)
{
    static std::deque<std::string> paths;
    const char *folder = std::getenv("ZOLTA_TEST_DATA");
    if (folder == nullptr || *folder == '\0')
    {
        std::fprintf(stderr, "ZOLTA_TEST_DATA is not set: run the tests through ctest, or set it "
                             "to the tests/data folder of the checkout\n");
        std::exit(2);
    }
    paths.push_back(std::string(folder) + relative);
    return paths.back().c_str();
}
