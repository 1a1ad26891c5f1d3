// kelmo-render.cpp - renders frames of an object headless and writes the picture as a PNG.
int main() { return 0; }
