// The command line and the fixed sequence of a run.
#pragma once

#include "image/pcx_header.h"
#include "screen/run_screen.h"

// Room for a stem of 12 characters, ".PCX" and the terminator.
enum { NAME_SIZE = 17, MAX_STEM = 12 };

extern char pcx_name[NAME_SIZE];
extern char pal_name[NAME_SIZE];

void make_names(const char *arg);

// What the run screen shows of the header.
HeaderValues header_values(const PcxHeader *header);

// The whole run; answers the exit status.
int run_program(int argc, char **argv);
