tavrin_benchmark(UpdateDownloadMemory DEPENDS TestSupport Qt6::Core)
# The program downloads inside a session of its own server, from the release server's stand-in.
add_dependencies(UpdateDownloadMemory tavrin-app simdesk-server)
