// Stands in for an uploader program in the tests: records its start and waits to be stopped.
#include <cstdio>
#include <unistd.h>

int main()
{
    if (FILE* f = std::fopen("uploader-started.txt", "a")) {
        std::fprintf(f, "%d\n", int(getpid()));
        std::fclose(f);
    }
    for (;;)
        pause();
}
