// Writes the program's icon resource as a PNG file: ov_icon <file.png>
#include <QImage>

#include "afxres.h"
#include "resources/resource.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const ResourceEntry* entry = FindResourceEntry(ResourceKind::Icon, IDR_MAINFRAME);
  if (!entry) return 1;
  const QImage image(static_cast<const ImageResource*>(entry->data)->xpm);
  return !image.isNull() && image.save(argv[1], "PNG") ? 0 : 1;
}
