// Which machine the ACPI service library answers from: the built-in laptop, or
// real ACPI tables named by ORBISK_TABLES.
#pragma once

// Install the machine a table source names: null, empty or "builtin" for the
// built-in machine, "system" for this computer's tables, or a path to a folder
// of binary tables, an acpidump text file or one binary table (relative to the
// working folder). Prints the tables loaded and anything worth a word about
// them. With ORBISK_LIVE=1 and "system", this computer's embedded controller,
// firmware memory and PM timer are read live where they can be opened
// read-only (one line says which); with any other source ORBISK_LIVE=1 is
// refused. Gives 0, or 1 after printing why the source cannot be used (the
// machine installed before stays).
int ChooseMachine(const char *source);

// The start's choice: the machine ORBISK_TABLES names. A read-only start
// shows a snapshot and reads no tables: it keeps the built-in machine.
int ChooseMachine(bool readOnly);
