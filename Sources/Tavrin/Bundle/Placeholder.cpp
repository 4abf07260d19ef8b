// The bundle's executable until the application shell exists; then the shell's entry point takes
// this target's place (see docs/platform.md, "The application bundle").
#include <cstdio>

int main() {
    std::fputs("Tavrin: this build has no application shell yet\n", stderr);
    return 1;
}
