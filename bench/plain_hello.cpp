// The yardstick for start-up: a plain C++ program that prints one line.
#include <iostream>

int main() {
    std::cout << "1.2.2\n";
    return 0;
}
