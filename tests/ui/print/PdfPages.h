#pragma once
// A rendered PDF read back: its text by pdftotext (pages, texts in order) and its pages
// drawn by pdftoppm into one gallery picture.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace pdfpages {

inline std::string Pdftotext(const std::string& Pdf) {
    auto r = postest::RunProgram({"/usr/bin/pdftotext", "-layout", Pdf, "-"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out;
}

// The text of each page.
inline std::vector<std::string> PdfPages(const std::string& Pdf) {
    std::vector<std::string> pages;
    std::string text = Pdftotext(Pdf), page;
    for (char c : text) {
        if (c == '\f') {
            pages.push_back(page);
            page.clear();
        } else {
            page += c;
        }
    }
    return pages;
}

// Every page drawn by pdftoppm, side by side on grey, into the gallery.
inline void Picture(const std::string& Pdf, const std::string& Name) {
    const std::string prefix = Pdf + "-page";
    auto r = postest::RunProgram({"/usr/bin/pdftoppm", "-r", "60", "-png", Pdf, prefix});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::vector<QImage> pages;
    const auto folder = std::filesystem::path(Pdf).parent_path();
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().string().rfind(prefix, 0) == 0) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) pages.emplace_back(QString::fromStdString(f));
    ASSERT_FALSE(pages.empty());
    const int gap = 12;
    int w = gap, h = 0;
    for (const auto& p : pages) {
        w += p.width() + gap;
        h = std::max(h, p.height());
    }
    QImage all(w, h + 2 * gap, QImage::Format_RGB32);
    all.fill(QColor(128, 128, 128));
    QPainter painter(&all);
    int x = gap;
    for (const auto& p : pages) {
        painter.drawImage(x, gap, p);
        x += p.width() + gap;
    }
    painter.end();
    EXPECT_TRUE(all.save(QString::fromStdString(postest::GalleryDir() + "/" + Name)));
}

// Texts appear in this order in Text.
inline ::testing::AssertionResult InOrder(const std::string& Text, const std::vector<std::string>& Parts) {
    size_t at = 0;
    for (const auto& p : Parts) {
        const auto found = Text.find(p, at);
        if (found == std::string::npos) return ::testing::AssertionFailure() << "\"" << p << "\" not found in order in:\n" << Text;
        at = found + p.size();
    }
    return ::testing::AssertionSuccess();
}

} // namespace pdfpages
