// The program's version resource.
#pragma once

// The version stands here as numbers and below as text; change both together.
#define TANDREL_FILEVERSION 1, 0, 0, 0
#define TANDREL_VERSION_TEXT "1.0.0.0"
#define TANDREL_VERSION_LANGUAGE 0x0411  // Japanese
#define TANDREL_VERSION_CODEPAGE 932
#define TANDREL_FILE_DESCRIPTION "D/A board waveform output test tool"
#define TANDREL_ORIGINAL_FILENAME "Tandrel"
