// The movie list reader on any bytes; what it reads must save and read back the same.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "settings/MovieList.h"
#include "utf8text.h"

namespace {
std::string workFolder;

void RemoveWork() {
  unlink((workFolder + "/saver.mflst").c_str());
  rmdir(workFolder.c_str());
}

std::wstring WorkFile() {
  if (workFolder.empty()) {
    // Memory-backed where there is one: every save ends with fsync.
    char shm[] = "/dev/shm/fuzz_movielist.XXXXXX";
    char tmp[] = "/tmp/fuzz_movielist.XXXXXX";
    const char* folder = mkdtemp(shm);
    if (!folder) folder = mkdtemp(tmp);
    if (!folder) std::abort();
    workFolder = folder;
    std::atexit(RemoveWork);
  }
  return Utf8ToWide(workFolder + "/saver.mflst");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryFile file(data, size);
  std::vector<MovieEntry> movies;
  if (!LoadMovieList(movies, file.path().c_str())) std::abort();
  for (const MovieEntry& m : movies) {
    if (m.path.IsEmpty() || m.state != MOVIE_UNTRIED) std::abort();
  }
  const std::wstring work = WorkFile();
  if (!SaveMovieList(work.c_str(), movies)) std::abort();
  std::vector<MovieEntry> again;
  if (!LoadMovieList(again, work.c_str()) || again.size() != movies.size()) std::abort();
  for (std::size_t i = 0; i < movies.size(); ++i) {
    if (again[i].path != movies[i].path) std::abort();
  }
  return 0;
}
