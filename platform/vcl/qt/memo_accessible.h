#pragma once

// The memo's widget as assistive tools see it: the text and editable-text interfaces over its
// text, lines separated by line breaks ("\n"), offsets being the text's flat positions.
// Installed once, before the first memo widget is shown; later calls do nothing.
void InstallMemoAccessible();
