// One include, of the header named by LAYER_HEADER, compiled with the include
// paths of one product layer.
#include LAYER_HEADER
