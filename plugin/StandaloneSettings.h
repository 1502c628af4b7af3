#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The standalone program's settings file, kept where and as the framework's standalone application
// keeps it, and looked at before the framework reads it: the framework reads whatever is there with
// readers that can block, read without end, run out of stack or throw, and writes over what it could
// not read. What this finds wrong it says in one line on standard error.
namespace quib::standaloneSettings
{
// The framework's own options for the file: ~/.config/Quib.settings, as XML.
juce::PropertiesFile::Options options();

// Removes temporary files that an instance ended while saving left behind, then sets an unreadable
// settings file aside as Quib.settings.bad beside it (replacing an older plain file of that name; under
// another name when that one is taken by anything else). False when an unreadable file can be neither
// read nor set aside: the framework must then never read it, and the program starts with settings in
// memory that it does not save.
bool prepare();

// Says why the settings could not be saved.
void reportUnsaved();
} // namespace quib::standaloneSettings
