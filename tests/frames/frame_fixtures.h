// Small frame files in each format, made in code for the tests: a page described as a
// grid of cells, and that grid written as a raw grid, an EP1 page, a TTI page, an edit.tf
// link, a JSON frame or T42 packets.
#ifndef TESTS_FRAMES_FRAME_FIXTURES_H
#define TESTS_FRAMES_FRAME_FIXTURES_H

#include <stdint.h>

#include <string>
#include <vector>

// 25 rows of 40 cells, all spaces at first.
struct TestGrid {
    std::vector<uint8_t> cells = std::vector<uint8_t>(1000, ' ');
    TestGrid &put(int row, int column, const std::string &bytes);
    std::string rows(int count) const;   // the first `count` rows as bytes
};

// A page that uses attributes, text and mosaics in several rows (row 24 too).
TestGrid sample_grid();
// A second, different page.
TestGrid other_grid();

// The stream the converter must give for the grid's rows 0-23, written out here by the
// rule itself: a form feed, then each cell, an attribute as ESC and code + 0x40.
std::string expected_stream(const TestGrid &grid);

std::string ep1_file(const TestGrid &grid, const std::string &enhancement = std::string());
std::string epx_file(const std::vector<TestGrid> &grids);
// OL lines for every non-blank row of rows 1-24, controls as ESC + code + 0x40.
std::string tti_page(const std::string &page_number, const TestGrid &grid, int first_row = 0);
std::string edittf_hash(const TestGrid &grid, int rows, char charset = '0');
// T42 packets: a header for page `page` (hex, e.g. 0x00 for x00) of `magazine`, then the
// rows 1-24 that are not blank.
std::string t42_header(int magazine, int page, int subcode, bool erase, const std::string &text32);
std::string t42_row(int magazine, int row, const std::string &text40);
std::string t42_page(int magazine, int page, int subcode, const TestGrid &grid);

uint8_t odd_parity(uint8_t seven_bits);
uint8_t hamming(int nibble);

#endif
