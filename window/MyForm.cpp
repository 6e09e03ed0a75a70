/*
 * Builds the window's controls and ties each path box to a field. Typing copies the box into
 * sevenZipLocation, gradeBookFile, rubricFile or outputDir. The browse buttons open a dialog
 * seeded from that box and write an accepted choice back into both box and field. The two file
 * dialogs are members built once and report through their FileOk handlers, while the folder
 * dialogs are made per click and checked on their result. Load puts the default sevenZipLocation
 * into its box, and while a run is busy a close becomes a question whose Yes sets stopRequested
 * for the run to read.
 */
#include "MyForm.h"

#include <any>
#include <filesystem>
#include <system_error>

namespace Quillbox2021 {

namespace {

// The folder a browse dialog starts in for the path in its box: the path
// itself when it is a folder, else the folder it lies in; empty when there
// is no such folder. Relative paths count from the current folder, as the
// organize run takes them.
std::u16string startFolderFor(const std::u16string& path) {
    namespace fs = std::filesystem;
    // Checked first so an empty box never reaches the filesystem calls below.
    if (path.empty()) return {};
    // The error_code overloads report instead of throwing, so a path the system cannot resolve
    // yields an empty result rather than an exception out of a click handler.
    std::error_code error;
    const fs::path typed = fs::absolute(fs::path(path), error);
    if (error) return {};
    // Example: with the current folder C:\work, a box holding "out\..\grades" that names a folder
    // gives C:\work\grades once lexically_normal drops the "..".
    if (fs::is_directory(typed, error)) return typed.lexically_normal().u16string();
    // A file, or a name not yet made, falls back to its parent: "grades\fall.zip" gives
    // C:\work\grades when that folder exists, and empty when it does not.
    const fs::path folder = typed.parent_path();
    return fs::is_directory(folder, error) ? folder.lexically_normal().u16string() : std::u16string();
}

// False for an empty box, a file, a missing path or a check that fails; the error_code keeps a
// failed check from throwing.
bool isFolder(const std::u16string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(std::filesystem::path(path), error);
}

}  // namespace

// Handlers are wired inside InitializeComponent, and the close handler is added only after every
// control exists; a throw anywhere here leaves through the catch below.
MyForm::MyForm() {
    try {
        InitializeComponent();
        FormClosing += forms::CancelEventHandler(this, &MyForm::MyForm_FormClosing);
    } catch (...) {
        // The base's own dispose: the partly built window goes, the
        // window's destructor does not run twice.
        Form::Dispose(true);
        throw;
    }
}

// Repeating this after Dispose(true) does no further work, since Container::Dispose empties its
// list.
MyForm::~MyForm() {
    disposeComponents();
}

void MyForm::disposeComponents() {
    // components is null unless something creates the container, so the call is guarded.
    if (components) components->Dispose();
}

// With disposing true the components go first; if releasing them throws, the base is still
// disposed before the exception goes on. With disposing false only the base runs.
void MyForm::Dispose(bool disposing) {
    if (disposing) {
        try {
            disposeComponents();
        } catch (...) {
            Form::Dispose(true);
            throw;
        }
    }
    Form::Dispose(disposing);
}

void MyForm::InitializeComponent() {
    // Used only to load the window's icon near the end of this method.
    const forms::ComponentResourceManager resources(u"Quillbox2021.MyForm");
    label1 = std::make_unique<forms::Label>();
    textBox1 = std::make_unique<forms::TextBox>();
    gradebookbrowseBtn = std::make_unique<forms::Button>();
    openFileDialog1 = std::make_unique<forms::OpenFileDialog>();
    RubricBrowseBtn = std::make_unique<forms::Button>();
    textBox2 = std::make_unique<forms::TextBox>();
    label2 = std::make_unique<forms::Label>();
    OutDirBrowseBtn = std::make_unique<forms::Button>();
    textBox3 = std::make_unique<forms::TextBox>();
    label3 = std::make_unique<forms::Label>();
    OrganizeItBtn = std::make_unique<forms::Button>();
    progressBar1 = std::make_unique<forms::ProgressBar>();
    sevenzipbrowseBtn = std::make_unique<forms::Button>();
    textBox4 = std::make_unique<forms::TextBox>();
    label4 = std::make_unique<forms::Label>();
    openFileDialog2 = std::make_unique<forms::OpenFileDialog>();
    // Raises the layout suspend depth so the settings below are not laid out one by one;
    // ResumeLayout(false) lowers it again and PerformLayout then lays everything out once.
    SuspendLayout();
    //
    // label1
    //
    label1->AutoSize = true;
    label1->Location = forms::Point(27, 58);
    label1->Name = u"label1";
    label1->Size = forms::Size(105, 17);
    label1->TabIndex = 0;
    label1->Text = u"Grades Zip File";
    //
    // textBox1
    //
    textBox1->BackColor = forms::Color::Indigo;
    textBox1->BorderStyle = forms::BorderStyle::FixedSingle;
    textBox1->ForeColor = forms::SystemColors::Info;
    // Each box starts at x 152 and is 375 wide, ending at 527; its browse button starts at 533,
    // leaving a 6-pixel gap. The rows sit at y 13, 55, 92 and 129 for the top folder box, the
    // gradebook, the output folder and the rubric.
    textBox1->Location = forms::Point(152, 55);
    textBox1->Margin = forms::Padding(3, 2, 3, 2);
    textBox1->Name = u"textBox1";
    textBox1->Size = forms::Size(375, 22);
    // Tab indices run over the gradebook row (0 to 2), the rubric row (3 to 5), the output row (6
    // to 8), Organize and the bar (9 and 10), then the top row (11 to 13), so Tab does not follow
    // the rows' order on screen.
    textBox1->TabIndex = 1;
    // Every change copies the whole box into gradeBookFile, unchecked; the organize run takes the
    // field as it stands when Organize is pressed.
    textBox1->TextChanged += forms::EventHandler(this, &MyForm::textBox1_TextChanged);
    //
    // gradebookbrowseBtn
    //
    gradebookbrowseBtn->BackColor = forms::Color::FromArgb(192, 192, 255);
    gradebookbrowseBtn->FlatStyle = forms::FlatStyle::Popup;
    gradebookbrowseBtn->Location = forms::Point(533, 52);
    gradebookbrowseBtn->Margin = forms::Padding(3, 2, 3, 2);
    gradebookbrowseBtn->Name = u"gradebookbrowseBtn";
    gradebookbrowseBtn->Size = forms::Size(152, 23);
    gradebookbrowseBtn->TabIndex = 2;
    gradebookbrowseBtn->Text = u"Browse";
    gradebookbrowseBtn->UseVisualStyleBackColor = false;
    gradebookbrowseBtn->Click += forms::EventHandler(this, &MyForm::gradebookbrowseBtn_Click);
    //
    // openFileDialog1
    //
    openFileDialog1->FileName = u"openFileDialog1";
    // A chosen gradebook reaches gradeBookFile and textBox1 only through this handler, since the
    // browse button ignores ShowDialog's result.
    openFileDialog1->FileOk += forms::CancelEventHandler(this, &MyForm::openFileDialog1_FileOk);
    //
    // RubricBrowseBtn
    //
    RubricBrowseBtn->BackColor = forms::Color::FromArgb(192, 192, 255);
    RubricBrowseBtn->FlatStyle = forms::FlatStyle::Popup;
    RubricBrowseBtn->Location = forms::Point(533, 127);
    RubricBrowseBtn->Margin = forms::Padding(3, 2, 3, 2);
    RubricBrowseBtn->Name = u"RubricBrowseBtn";
    RubricBrowseBtn->Size = forms::Size(152, 27);
    RubricBrowseBtn->TabIndex = 5;
    RubricBrowseBtn->Text = u"Browse";
    RubricBrowseBtn->UseVisualStyleBackColor = false;
    RubricBrowseBtn->Click += forms::EventHandler(this, &MyForm::RubricBrowseBtn_Click);
    //
    // textBox2
    //
    textBox2->BackColor = forms::Color::Indigo;
    textBox2->BorderStyle = forms::BorderStyle::FixedSingle;
    textBox2->ForeColor = forms::SystemColors::Info;
    textBox2->Location = forms::Point(152, 129);
    textBox2->Margin = forms::Padding(3, 2, 3, 2);
    textBox2->Name = u"textBox2";
    textBox2->Size = forms::Size(375, 22);
    textBox2->TabIndex = 4;
    textBox2->TextChanged += forms::EventHandler(this, &MyForm::textBox2_TextChanged);
    //
    // label2
    //
    label2->AutoSize = true;
    label2->Location = forms::Point(27, 133);
    label2->Name = u"label2";
    label2->Size = forms::Size(121, 17);
    label2->TabIndex = 3;
    label2->Text = u"Rubric (*Optional)";
    //
    // OutDirBrowseBtn
    //
    OutDirBrowseBtn->BackColor = forms::Color::FromArgb(192, 192, 255);
    OutDirBrowseBtn->FlatStyle = forms::FlatStyle::Popup;
    OutDirBrowseBtn->Location = forms::Point(533, 89);
    OutDirBrowseBtn->Margin = forms::Padding(3, 2, 3, 2);
    OutDirBrowseBtn->Name = u"OutDirBrowseBtn";
    OutDirBrowseBtn->Size = forms::Size(152, 27);
    OutDirBrowseBtn->TabIndex = 8;
    OutDirBrowseBtn->Text = u"Browse";
    OutDirBrowseBtn->UseVisualStyleBackColor = false;
    OutDirBrowseBtn->Click += forms::EventHandler(this, &MyForm::OutDirBrowseBtn_Click);
    //
    // textBox3
    //
    textBox3->BackColor = forms::Color::Indigo;
    textBox3->BorderStyle = forms::BorderStyle::FixedSingle;
    textBox3->ForeColor = forms::SystemColors::Info;
    textBox3->Location = forms::Point(152, 92);
    textBox3->Margin = forms::Padding(3, 2, 3, 2);
    textBox3->Name = u"textBox3";
    textBox3->Size = forms::Size(375, 22);
    textBox3->TabIndex = 7;
    textBox3->TextChanged += forms::EventHandler(this, &MyForm::textBox3_TextChanged);
    //
    // label3
    //
    label3->AutoSize = true;
    label3->Location = forms::Point(27, 95);
    label3->Name = u"label3";
    label3->Size = forms::Size(112, 17);
    label3->TabIndex = 6;
    label3->Text = u"Output Directory";
    //
    // OrganizeItBtn
    //
    OrganizeItBtn->BackColor = forms::Color::Yellow;
    OrganizeItBtn->FlatStyle = forms::FlatStyle::Popup;
    OrganizeItBtn->Location = forms::Point(152, 167);
    OrganizeItBtn->Margin = forms::Padding(3, 2, 3, 2);
    OrganizeItBtn->Name = u"OrganizeItBtn";
    OrganizeItBtn->Size = forms::Size(152, 27);
    OrganizeItBtn->TabIndex = 9;
    OrganizeItBtn->Text = u"Organize it!";
    OrganizeItBtn->UseVisualStyleBackColor = false;
    OrganizeItBtn->Click += forms::EventHandler(this, &MyForm::OrganizeIt_Click);
    //
    // progressBar1
    //
    progressBar1->BackColor = forms::Color::Indigo;
    progressBar1->ForeColor = forms::Color::Lime;
    // The bar starts at 310, six past the Organize button's right edge (152 + 152); its width of
    // 375 ends it at 685, level with the browse buttons' right edge (533 + 152).
    progressBar1->Location = forms::Point(310, 167);
    progressBar1->Margin = forms::Padding(4);
    progressBar1->Name = u"progressBar1";
    progressBar1->Size = forms::Size(375, 27);
    progressBar1->Step = 1;
    progressBar1->Style = forms::ProgressBarStyle::Continuous;
    progressBar1->TabIndex = 10;
    //
    // sevenzipbrowseBtn
    //
    sevenzipbrowseBtn->BackColor = forms::Color::FromArgb(192, 192, 255);
    sevenzipbrowseBtn->FlatStyle = forms::FlatStyle::Popup;
    sevenzipbrowseBtn->Location = forms::Point(533, 11);
    sevenzipbrowseBtn->Margin = forms::Padding(3, 2, 3, 2);
    sevenzipbrowseBtn->Name = u"sevenzipbrowseBtn";
    sevenzipbrowseBtn->Size = forms::Size(152, 23);
    sevenzipbrowseBtn->TabIndex = 13;
    sevenzipbrowseBtn->Text = u"Browse";
    sevenzipbrowseBtn->UseVisualStyleBackColor = false;
    sevenzipbrowseBtn->Click += forms::EventHandler(this, &MyForm::sevenzipbrowseBtn_Click);
    //
    // textBox4
    //
    textBox4->BackColor = forms::Color::Indigo;
    textBox4->BorderStyle = forms::BorderStyle::FixedSingle;
    textBox4->ForeColor = forms::SystemColors::Info;
    textBox4->Location = forms::Point(152, 13);
    textBox4->Margin = forms::Padding(3, 2, 3, 2);
    textBox4->Name = u"textBox4";
    textBox4->Size = forms::Size(375, 22);
    textBox4->TabIndex = 12;
    textBox4->TextChanged += forms::EventHandler(this, &MyForm::textBox4_TextChanged);
    //
    // label4
    //
    label4->AutoSize = true;
    label4->Location = forms::Point(27, 17);
    label4->Name = u"label4";
    label4->Size = forms::Size(112, 17);
    label4->TabIndex = 11;
    label4->Text = u"7-Zip Installation";
    //
    // openFileDialog2
    //
    openFileDialog2->FileName = u"openFileDialog2";
    // The rubric's choice likewise arrives only through this handler.
    openFileDialog2->FileOk += forms::CancelEventHandler(this, &MyForm::openFileDialog2_FileOk);
    //
    // MyForm
    //
    AutoScaleDimensions = forms::SizeF(8.0F, 16.0F);
    AutoScaleMode = forms::AutoScaleMode::Font;
    BackColor = forms::Color::MediumPurple;
    // A width of 706 leaves 21 pixels right of the buttons' edge at 685; a height of 213 leaves 19
    // below the last row, which ends at 167 + 27 = 194.
    ClientSize = forms::Size(706, 213);
    Controls.Add(*sevenzipbrowseBtn);
    Controls.Add(*textBox4);
    Controls.Add(*label4);
    Controls.Add(*progressBar1);
    Controls.Add(*OrganizeItBtn);
    Controls.Add(*OutDirBrowseBtn);
    Controls.Add(*textBox3);
    Controls.Add(*label3);
    Controls.Add(*RubricBrowseBtn);
    Controls.Add(*textBox2);
    Controls.Add(*label2);
    Controls.Add(*gradebookbrowseBtn);
    Controls.Add(*textBox1);
    Controls.Add(*label1);
    ForeColor = forms::SystemColors::ActiveCaptionText;
    // any_cast throws if the stored value is not an Icon; the throw leaves through the
    // constructor's catch, which disposes the partly built window.
    Icon = std::any_cast<forms::Icon>(resources.GetObject(u"$this.Icon"));
    Margin = forms::Padding(3, 2, 3, 2);
    Name = u"MyForm";
    Text = u"Quillbox";
    // Load runs after the member defaults are set, so textBox4 then shows the platform's default
    // sevenZipLocation.
    Load += forms::EventHandler(this, &MyForm::MyForm_Load);
    ResumeLayout(false);
    PerformLayout();
}

void MyForm::sevenzipbrowseBtn_Click(forms::Object*, forms::EventArgs&) {
    forms::FolderBrowserDialog folderBrowserDialog;
    // Only an existing folder seeds the dialog; a mistyped or empty box leaves the dialog at its
    // own start.
    if (isFolder(textBox4->Text)) folderBrowserDialog.SelectedPath = textBox4->Text;
    // On OK both box and field take the choice; on Cancel neither changes, so a typed path
    // survives a cancelled browse.
    if (folderBrowserDialog.ShowDialog() == forms::DialogResult::OK) {
        textBox4->Text = folderBrowserDialog.SelectedPath;
        sevenZipLocation = folderBrowserDialog.SelectedPath;
    }
}

// The box may have been typed into since the dialog last closed: the dialog
// starts where the box points, or where it last was when the box points
// nowhere.
void MyForm::gradebookbrowseBtn_Click(forms::Object*, forms::EventArgs&) {
    openFileDialog1->InitialDirectory = startFolderFor(textBox1->Text);
    // The result is ignored: on OK the FileOk handler has already stored the file, and Cancel
    // changes nothing.
    openFileDialog1->ShowDialog();
}

void MyForm::RubricBrowseBtn_Click(forms::Object*, forms::EventArgs&) {
    // Same seeding for the rubric, whose box may well be empty since the rubric is optional.
    openFileDialog2->InitialDirectory = startFolderFor(textBox2->Text);
    openFileDialog2->ShowDialog();
}

void MyForm::OutDirBrowseBtn_Click(forms::Object*, forms::EventArgs&) {
    forms::FolderBrowserDialog folderBrowserDialog;
    // Same seeding and OK handling as the top row's browse button, for the output folder.
    if (isFolder(textBox3->Text)) folderBrowserDialog.SelectedPath = textBox3->Text;
    if (folderBrowserDialog.ShowDialog() == forms::DialogResult::OK) {
        textBox3->Text = folderBrowserDialog.SelectedPath;
        outputDir = folderBrowserDialog.SelectedPath;
    }
}

// Like the other three TextChanged handlers, it keeps one field equal to its box character for
// character, with no trimming or checking.
void MyForm::textBox1_TextChanged(forms::Object*, forms::EventArgs&) {
    gradeBookFile = textBox1->Text;
}

void MyForm::textBox4_TextChanged(forms::Object*, forms::EventArgs&) {
    sevenZipLocation = textBox4->Text;
}

void MyForm::textBox2_TextChanged(forms::Object*, forms::EventArgs&) {
    rubricFile = textBox2->Text;
}

void MyForm::textBox3_TextChanged(forms::Object*, forms::EventArgs&) {
    outputDir = textBox3->Text;
}

void MyForm::openFileDialog1_FileOk(forms::Object*, forms::CancelEventArgs&) {
    // Field first, then box, so both end up holding the dialog's FileName.
    gradeBookFile = openFileDialog1->FileName;
    textBox1->Text = gradeBookFile;
}

void MyForm::openFileDialog2_FileOk(forms::Object*, forms::CancelEventArgs&) {
    rubricFile = openFileDialog2->FileName;
    textBox2->Text = rubricFile;
}

void MyForm::MyForm_FormClosing(forms::Object*, forms::CancelEventArgs& e) {
    // An idle window, or one whose user already answered Yes, closes without asking, so the close
    // after a Yes goes through.
    if (!IsBusy() || stopRequested) return;
    // Cancelled before asking, so No leaves the window open and the run going; Yes also keeps it
    // open for now, since the run must first finish its current step.
    e.Cancel = true;
    const forms::DialogResult answer = forms::MessageBox::Show(
        u"Stop sorting after the step it is in?\n\nNothing is lost: running again with the same "
        u"inputs finishes the job.",
        u"Quillbox", forms::MessageBoxButtons::YesNo, forms::MessageBoxIcon::Warning);
    // No sets it back to false rather than keeping an earlier value; each Organize press also
    // clears it before its run starts.
    stopRequested = answer == forms::DialogResult::Yes;
}

void MyForm::MyForm_Load(forms::Object*, forms::EventArgs&) {
    textBox4->Text = sevenZipLocation;
}

}  // namespace Quillbox2021
