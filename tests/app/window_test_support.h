#pragma once
// What the window tests share: one QApplication, a private working folder per test and a
// program whose end is recorded instead of ending the test.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/german_translations.h"
#include "app/program.h"
#include "app/window_ports.h"
#include "filelist/adding.h"
#include "samples.h"
#include "scripted_dialogs.h"

namespace dumfr::testing {

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "window_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* application = new QApplication(argc, argv);
        // As the program does at its start.
        LoadGermanTranslations(*application);
        return application;
    }();
    return *app;
}

// A test runs in its own working folder, so the settings file is its own; the program folder
// lies inside it. Its dialogs answer from a script.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(work_.isValid());
        previous_ = QDir::currentPath();
        QDir::setCurrent(work_.path());
        QDir(work_.path()).mkdir(QStringLiteral("prog"));
    }

    void TearDown() override {
        program_.reset();
        QDir::setCurrent(previous_);
    }

    std::string Work(const std::string& name = {}) const {
        return work_.path().toStdString() + "/" + name;
    }

    ProgramConfig Config() const {
        ProgramConfig config;
        config.programDirectory = Work("prog/");
        config.updateUrl = "http://127.0.0.1:9/Update/Datenumformer.txt";
        config.homepage = "https://datenumformer.example/";
        config.authorLine = "Test Author";
        return config;
    }

    // Starts the program as the executable does: settings from the working folder.
    Program& Start(const ProgramConfig& config) {
        program_ = std::make_unique<Program>(LoadSettings(), config, dialogs_);
        program_->SetExitHandler([this] { ++exits_; });
        return *program_;
    }
    Program& Start() { return Start(Config()); }

    void WriteFile(const std::string& path, const QByteArray& bytes) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // A file with the name and size of a sample file, made once in the working folder: prose
    // for the books, random bytes for the .bin, x's, or nothing. Returns its canonical path.
    std::string SampleFile(const std::string& name) {
        const std::string path = Work("samples/" + name);
        if (!QFile::exists(QString::fromStdString(path))) {
            QDir(work_.path()).mkpath(QStringLiteral("samples"));
            QByteArray bytes;
            const auto prose = [](uint64_t seed, size_t size) {
                const std::vector<uint8_t> text = samples::Prose(seed, size);
                return QByteArray(reinterpret_cast<const char*>(text.data()),
                                  static_cast<qsizetype>(text.size()));
            };
            if (name == "alice29.txt") {
                bytes = prose(1, 152089);
            } else if (name == "asyoulik.txt") {
                bytes = prose(2, 125179);
            } else if (name == "lcet10.txt") {
                bytes = prose(3, 426754);
            } else if (name == "random_org_10k.bin") {
                uint32_t x = 11;
                for (int i = 0; i < 10000; ++i) {
                    x = x * 1103515245u + 12345u;
                    bytes.append(static_cast<char>(x >> 23));
                }
            } else if (name == "64x") {
                bytes = QByteArray(64, 'x');
            } else if (name == "x") {
                bytes = "x";
            } else if (name != "empty") {
                ADD_FAILURE() << "no stand-in for the sample file " << name;
            }
            WriteFile(path, bytes);
        }
        return QFileInfo(QString::fromStdString(path)).canonicalFilePath().toStdString();
    }

    // Adds small files of these names to the list, in this order.
    void AddRows(Program& program, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            WriteFile(Work(name), "data");
            AddPath(program.List(), program.Ports(), program.Ports(), Work(name));
        }
    }

    // Declared first, so that it outlives every program of the test.
    ScriptedDialogs dialogs_;
    QTemporaryDir work_;
    QString previous_;
    std::unique_ptr<Program> program_;
    int exits_ = 0;
};

}  // namespace dumfr::testing
