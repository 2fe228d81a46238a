/*
 * Runs PdfViewerCheck against small shell scripts that play xdg-mime and compares find() with the
 * expected answer. The first test puts each script on PATH through FakeXdgMime, one case at a
 * time; the second passes a full path and leaves PATH alone. A run that succeeds but names no
 * desktop file is expected as none, while a tool that fails, hangs or is absent is expected as
 * unknown.
 */
#include "system/PdfViewer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Puts an xdg-mime of the test's own making first on PATH, or none at all.
class FakeXdgMime {
public:
    explicit FakeXdgMime(const QByteArray& script) : _path(qgetenv("PATH")) {
        if (!script.isEmpty()) {
            QFile tool(QDir(_folder.path()).filePath(QStringLiteral("xdg-mime")));
            EXPECT_TRUE(tool.open(QIODevice::WriteOnly));
            tool.write("#!/bin/sh\n" + script);
            // Closed before anything runs it: Linux refuses to execute a file that is still open
            // for writing.
            tool.close();
            tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Without a script, PATH holds only the empty folder: no xdg-mime anywhere.
        qputenv("PATH",
                script.isEmpty() ? _folder.path().toLocal8Bit() : _folder.path().toLocal8Bit() + ':' + _path);
    }
    // Runs before _folder removes its directory, so PATH does not go on naming a folder that is
    // gone.
    ~FakeXdgMime() { qputenv("PATH", _path); }

private:
    QTemporaryDir _folder;
    QByteArray _path;
};

TEST(PdfViewerCheck, AnswersWhatTheMimeDatabaseSays) {
    const struct {
        const char* why;
        QByteArray script;
        PdfViewer expected;
    } cases[] = {
        {"a desktop file for PDF files",
         "[ \"$*\" = \"query default application/pdf\" ] || exit 1\necho org.gnome.Evince.desktop\n",
         PdfViewer::registered},
        {"nothing registered", "[ \"$*\" = \"query default application/pdf\" ] || exit 1\nexit 0\n",
         PdfViewer::none},
        {"only a blank line", "echo\n", PdfViewer::none},
        {"xdg-mime fails", "echo 'xdg-mime: no method available' >&2\nexit 3\n", PdfViewer::unknown},
        {"xdg-mime hangs", "exec /bin/sleep 60\n", PdfViewer::unknown},
        {"no xdg-mime installed", "", PdfViewer::unknown},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        // Lives for one pass of the loop, so PATH is restored before the next case saves and
        // changes it.
        const FakeXdgMime tool(test.script);
        // The hanging script sleeps for 60 s, far past the 500 ms given here.
        EXPECT_EQ(PdfViewerCheck(QStringLiteral("xdg-mime"), std::chrono::milliseconds(500)).find(),
                  test.expected);
    }
}

// The panel's tests name a fake of their own, wherever it lies.
TEST(PdfViewerCheck, TakesTheXdgMimeItIsGiven) {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("mime-fake"));
    QFile tool(path);
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\necho okularApplication_pdf.desktop\n");
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(PdfViewerCheck(path).find(), PdfViewer::registered);
    // Nothing creates this file, so the answer must be unknown, not none.
    EXPECT_EQ(PdfViewerCheck(QDir(folder.path()).filePath(QStringLiteral("fehlt"))).find(),
              PdfViewer::unknown);
}

}  // namespace
