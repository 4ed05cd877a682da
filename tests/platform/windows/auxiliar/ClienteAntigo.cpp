// Stands for a client library that lacks most of the classic API the program needs.
extern "C" __declspec(dllexport) long isc_attach_database() {
    return 1;
}
