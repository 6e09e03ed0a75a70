/*
 * Sets up the folders each proof test runs in and runs the whole organize step from them. The
 * constructor creates these folders so the gradebook and rubric can be copied in, and
 * treeWithoutReports lets two runs' outputs be compared.
 */
#include "proof_fixtures.h"

#include "gradebook_inventory.h"

namespace fs = std::filesystem;

namespace quillbox::testing {

Workspace::Workspace()
    : output(root.path() / "marks" / "Course 1" / "out"),
      work(root.path() / "work"),
      gradebook(root / "downloads/gradebook.zip"),
      rubric(root / "forms/marking rubric.docx") {
    fs::create_directories(output);
    fs::create_directories(work);
    // Gradebook and rubric paths are only named here; these parent folders exist so tests can copy
    // files to them.
    fs::create_directories(root.path() / "downloads");
    fs::create_directories(root.path() / "forms");
}

RunReport Workspace::organize(CommandRunner& runner, RunUi& ui, int jobs) const {
    // The work folder is the current directory during the run, so 7-Zip's log lands there and not
    // in the output.
    CurrentDirectory inWork(work);
    return organizeRun({sevenZipProgram, gradebook, rubric, output.string()}, runner, ui, jobs);
}

std::set<std::string> treeWithoutReports(const fs::path& output) {
    std::set<std::string> tree = treeOf(output);
    // Report names hold the time, so two equal runs would differ only in these entries.
    std::erase_if(tree, [](const std::string& entry) { return entry.starts_with("Quillbox report - "); });
    return tree;
}

}  // namespace quillbox::testing
