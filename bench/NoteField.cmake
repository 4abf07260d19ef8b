tavrin_benchmark(NoteField DEPENDS TavrinSettingsKit Qt6::Widgets)
