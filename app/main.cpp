// The program entry: everything happens in the start function, so that the
// test-only executable starts exactly the same program.
#include "app/ov.h"

int main(int argc, char **argv)
{
    ov_start(argc, argv);
}
