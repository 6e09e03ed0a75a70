// MyForm's Organize button for Windows builds without the organize run
// (QUILLBOX_WINDOWS_ORGANIZER off): the window programs of the tests link
// this instead of MyForm_organize.cpp until the organizer builds there.
#include "MyForm.h"

namespace Quillbox2021 {

void MyForm::OrganizeIt_Click(forms::Object*, forms::EventArgs&) {
    forms::MessageBox::Show(u"This build of Quillbox cannot organize yet.");
}

}  // namespace Quillbox2021
