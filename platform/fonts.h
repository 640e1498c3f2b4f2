// SPDX-License-Identifier: GPL-3.0-or-later
// Maps the font names that dialog templates use onto fonts of this system,
// as the program's language resource lists them.
#pragma once

void MapTemplateFonts();
