// The printed list of cost centres as data: which text stands in which
// rectangle of which page, in points of an A4 page 842 high, and the scale
// to a printer's page. Not the printing itself (kelqOVKostenstellen::onPrint).
#pragma once

#include <string>
#include <utility>
#include <vector>

// One text in the rectangle (x, y, w, h) with Qt alignment flags.
struct kelqOVKstPrintText {
    int x, y, w, h;
    int align;
    std::string text; // UTF-8
};

using kelqOVKstPrintPage = std::vector<kelqOVKstPrintText>;

// Height of the page the rectangles are given for, in points.
inline constexpr int kelq_ovKstPageHeight = 842;

// The pages for the rows (number and description, in list order) of
// company fkn: on each page the centred title "Kostenstellen %06d" and the
// column titles, then up to 47 rows 16 points apart from y 50. A page is
// begun only for a row that no longer fits, so no page ends up with titles
// alone; no rows give no pages.
std::vector<kelqOVKstPrintPage> kelq_ovKostenstellenPages(const std::vector<std::pair<std::string, std::string>> &rows,
                                                          int fkn);

// Device pixels per point for a page of that height in device pixels,
// truncated to 6 decimals.
double kelq_ovKstPrintScale(int pageHeightPixels);
