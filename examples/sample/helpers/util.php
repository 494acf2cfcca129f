<?php
// placeholder for the util helper script
echo "OK";
