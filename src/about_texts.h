// The program's title and the texts of its About box. The run log, the frame
// window, the message boxes and the About box show them; the header includes
// nothing, so every layer may take it.
#pragma once

#define PROGRAM_TITLE "Orbisk"

#define ABOUT_VERSION_TEXT "1.0"
#define ABOUT_BUILD_DATE_TEXT "Dec 22 2026"
#define ABOUT_NOTICE_TEXT "Copyright (C) 2026 The Orbisk developers"
#define ABOUT_DESCRIPTION_TEXT                                                                     \
    "Orbisk - inspects and tests the computer's ACPI implementation\n"                             \
    "https://orbisk.example.org/\n"                                                                \
    "https://orbisk.example.org/issues/"
