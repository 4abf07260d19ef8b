tavrin_benchmark(ReleaseNotes DEPENDS Ruskell)
