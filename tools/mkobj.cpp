// mkobj.cpp - writes the sample objects (LWOB) that ship in data/.
int main() { return 0; }
