// mktexture.cpp - writes the default env-map texture, a soft highlight.
int main() { return 0; }
