// SPDX-License-Identifier: GPL-3.0-or-later
#include "win_app.h"

// Hands the arguments to AfxWinMain, whose result becomes the exit code.
int main(int argc, char **argv)
{
    return AfxWinMain(argc, argv);
}
